/*
 * Sorts delivery error messages into kinds by searching them for fixed phrases, then derives from
 * the kind a sentence for the user, a trace name and the choice to fetch the catalogs again. No
 * state is kept between calls. The phrases have to match the wording of the messages exactly,
 * including case; a message that matches none becomes Other and gets the general sentence.
 */
#include "delivery/DeliveryFailure.h"

#include <array>

namespace DeliveryFailure {

namespace {

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The "HTTP NNN" a host answered, or 0.
int HttpStatusIn(std::string_view error) {
  // The 14 below is the length of this phrase, so the two must change together. Digits are read up
  // to the first other character: "answered HTTP 404" gives 4, 40, then 404. With no digit after
  // the phrase the result stays 0, the same as no status.
  auto pos = error.find("answered HTTP ");
  if (pos == std::string_view::npos) return 0;
  int status = 0;
  for (auto i = pos + 14; i < error.size() && error[i] >= '0' && error[i] <= '9'; ++i)
    status = status * 10 + (error[i] - '0');
  return status;
}

}  // namespace

Kind KindOf(std::string_view e) {
  // Storage first: a write error can quote a path that holds any of the words below.
  if (Has(e, "No space left on device") || Has(e, "Disk quota exceeded")) return Kind::NoSpace;
  // Tested after the full-storage phrases, so "cannot write a file: No space left on device" is
  // NoSpace and its advice is to free storage, not merely to retry.
  if (Has(e, "cannot write") || Has(e, "cannot create") || Has(e, "cannot sync") || Has(e, "cannot move") ||
      Has(e, "cannot prepare") || Has(e, "cannot restart") || Has(e, "Read-only file system") ||
      Has(e, "Permission denied"))
    return Kind::Storage;
  if (Has(e, "do not match the catalog's SHA-256") || Has(e, "does not match its hash") || Has(e, "not a SHA-256") ||
      Has(e, "more bytes than") || Has(e, "the catalog says") || Has(e, "byte range that does not start") ||
      Has(e, "the published scene is damaged"))
    return Kind::Damaged;
  // A resumed download that finds no server says so, not that it stopped midway.
  if (Has(e, "cannot connect")) return Kind::NoConnection;
  // Comes before the status and timeout tests: "timed out (the next download resumes)" is
  // Interrupted, so the user reads that a retry continues where it stopped.
  if (Has(e, "(the next download resumes)")) return Kind::Interrupted;
  // A status settles the kind by itself, and the phrases further down are not tried. For example,
  // 410 gives NotFound, 503 gives NoConnection and 403 gives Other.
  if (int status = HttpStatusIn(e); status != 0) {
    if (status == 404 || status == 410) return Kind::NotFound;
    return status >= 500 ? Kind::NoConnection : Kind::Other;
  }
  if (Has(e, "cannot connect") || Has(e, "timed out") || Has(e, "broke or went silent") ||
      Has(e, "could not be sent") || Has(e, "secure connection") || Has(e, "certificate"))
    return Kind::NoConnection;
  return Kind::Other;
}

std::string Words(Kind kind, int n) {
  using Texts = std::array<const char*, 3>;
  // The array order is the language number: English, Spanish, Chinese. An index outside 0 to 2,
  // such as -1 or 3, takes the English text instead of reading past the array.
  auto pick = [n](const Texts& t) { return std::string(t[n >= 0 && n < 3 ? n : 0]); };
  switch (kind) {
    case Kind::NoConnection:
      return pick(
          {"The content server could not be reached. Check the connection and try again.",
           "No se pudo conectar con el servidor de contenidos. Comprueba la conexi\u00f3n e int\u00e9ntalo de nuevo.",
           "\u65e0\u6cd5\u8fde\u63a5\u5185\u5bb9\u670d\u52a1\u5668\u3002\u8bf7\u68c0\u67e5\u7f51\u7edc\u540e\u91cd"
           "\u8bd5\u3002"});
    case Kind::Interrupted:
      return pick({"The download stopped before it was complete. Try again to continue where it stopped.",
                   "La descarga se detuvo antes de terminar. Vuelve a intentarlo para continuar donde se qued\u00f3.",
                   "\u4e0b\u8f7d\u5728\u5b8c\u6210\u524d\u4e2d\u65ad\u3002\u8bf7\u91cd\u8bd5\uff0c\u5c06\u4ece\u4e2d"
                   "\u65ad\u5904\u7ee7\u7eed\u3002"});
    case Kind::Damaged:
      return pick(
          {"The content on the server is damaged. Try again later.",
           "El contenido del servidor est\u00e1 da\u00f1ado. Int\u00e9ntalo de nuevo m\u00e1s tarde.",
           "\u670d\u52a1\u5668\u4e0a\u7684\u5185\u5bb9\u5df2\u635f\u574f\u3002\u8bf7\u7a0d\u540e\u91cd\u8bd5\u3002"});
    case Kind::NotFound:
      return pick({"The content is not on the server. Try again later.",
                   "El contenido no est\u00e1 en el servidor. Int\u00e9ntalo de nuevo m\u00e1s tarde.",
                   "\u670d\u52a1\u5668\u4e0a\u6ca1\u6709\u8be5\u5185\u5bb9\u3002\u8bf7\u7a0d\u540e\u91cd\u8bd5\u3002"});
    case Kind::NoSpace:
      return pick({"There is not enough space on this phone. Free some storage and try again.",
                   "No hay espacio suficiente en este tel\u00e9fono. Libera almacenamiento e int\u00e9ntalo de nuevo.",
                   "\u624b\u673a\u5b58\u50a8\u7a7a\u95f4\u4e0d\u8db3\u3002\u8bf7\u91ca\u653e\u7a7a\u95f4\u540e\u91cd"
                   "\u8bd5\u3002"});
    case Kind::Storage:
      return pick({"The content could not be saved on this phone. Try again.",
                   "No se pudo guardar el contenido en este tel\u00e9fono. Int\u00e9ntalo de nuevo.",
                   "\u65e0\u6cd5\u5728\u6b64\u624b\u673a\u4e0a\u4fdd\u5b58\u5185\u5bb9\u3002\u8bf7\u91cd\u8bd5\u3002"});
    // Other leaves the switch for the general sentence below. With no default label, a compiler
    // can warn when a new kind has no case here.
    case Kind::Other: break;
  }
  return pick({"The content could not be downloaded. Try again.",
               "No se pudo descargar el contenido. Int\u00e9ntalo de nuevo.",
               "\u65e0\u6cd5\u4e0b\u8f7d\u5185\u5bb9\u3002\u8bf7\u91cd\u8bd5\u3002"});
}

// For the other kinds a retry can keep the catalog it has: a 404 gives true, a 503 or a full phone
// gives false.
bool ShouldRefetchCatalog(Kind kind) { return kind == Kind::Damaged || kind == Kind::NotFound; }

// The views point at string literals, so they stay valid after the call. The names do not depend
// on the interface language.
std::string_view NameOf(Kind kind) {
  switch (kind) {
    case Kind::NoConnection: return "no-connection";
    case Kind::Interrupted: return "interrupted";
    case Kind::Damaged: return "damaged";
    case Kind::NotFound: return "not-found";
    case Kind::NoSpace: return "no-space";
    case Kind::Storage: return "storage";
    case Kind::Other: break;
  }
  return "other";
}

}  // namespace DeliveryFailure
