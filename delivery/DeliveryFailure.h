#pragma once
// What went wrong with a download, in a person's words. The asset delivery system reports a
// failure as a message for logs and traces; these words are what a screen shows instead, in the
// three interface languages (0 English, 1 Spanish, 2 Chinese), shared by every download screen.
#include <string>
#include <string_view>

namespace DeliveryFailure {

enum class Kind {
  NoConnection,  // the host could not be reached, or went silent
  Interrupted,   // the connection ended before the package was whole; a retry resumes
  Damaged,       // what the host serves does not match its catalog
  NotFound,      // the host does not have what the catalog names
  NoSpace,       // the phone's storage is full
  Storage,       // the phone could not save what arrived
  Other,
};

// The kind of a failure message of the asset delivery system.
Kind KindOf(std::string_view error);

// One or two sentences a person can act on, for a language number (others read as English).
std::string Words(Kind kind, int languageNumber);
inline std::string WordsFor(std::string_view error, int languageNumber) {
  return Words(KindOf(error), languageNumber);
}

// Whether trying again should begin with the catalogs: the host's content changed or is damaged,
// so the catalog in hand may be the stale one.
bool ShouldRefetchCatalog(Kind kind);

// A short stable name for traces and tests: "no-connection", "damaged", ...
std::string_view NameOf(Kind kind);

}  // namespace DeliveryFailure
