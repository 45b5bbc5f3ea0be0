#include <openssl/ssl.h>

#include "app/cli.h"

namespace {

// Debian's HTTP library asks OpenSSL for all its error texts as it loads: thousands of strings
// that nothing here reads (its failures reach us as codes), tabled at every start. Declined
// from the command's pre-initialisers, which run before any library's own; OpenSSL keeps the
// first answer. Its configuration file is read as before.
void DeclineOpenSslErrorTexts(int, char**, char**) {
  OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_SSL_STRINGS | OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS, nullptr);
}
[[gnu::section(".preinit_array"), gnu::used]] void (*const kDeclineOpenSslErrorTexts)(int, char**, char**) =
    DeclineOpenSslErrorTexts;

}  // namespace

int main(int argc, char** argv) { return ward360::app::Main(argc, argv); }
