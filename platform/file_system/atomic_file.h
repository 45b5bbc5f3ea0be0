#pragma once
// Writing a file so that a reader sees the old bytes or the new ones, never half: what the
// platform's kinds that keep files of their own (the package cache, kept catalogs, the kept
// remote configuration) share.
#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// Writes all n bytes to fd (through EINTR and short writes); "" when done, else the reason.
std::string WriteAll(int fd, const char* data, size_t n);

// Syncs a folder's entries, so that a file renamed into it survives a power loss; best effort.
void SyncFolder(const std::string& folder);

// Writes bytes to path through a temporary file and a rename; "" when done. durable: synced to
// the disk before it counts. Files that are checked when read back (a kept catalog against its
// hash, a resume's validators against the host) need not be: a power loss costs at most a fetch.
std::string WriteFileAtomically(const std::string& path, std::string_view bytes, bool durable = true);

}  // namespace engine
