// Keeps the system library non-empty before its first component lands.
namespace ward360_detail { int system_library_anchor = 0; }
