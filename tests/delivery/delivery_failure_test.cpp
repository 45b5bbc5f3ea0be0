// Failure messages of the asset delivery system read as a person's words, in every language.
#include "delivery/DeliveryFailure.h"

#include <gtest/gtest.h>

namespace {

using DeliveryFailure::Kind;

// Where a message carries the wording of two kinds, its row fixes which one wins: "cannot connect
// after 5 of 9 bytes (the next download resumes)" must read as NoConnection, although the same
// resume hint ends the Interrupted rows. The HTTP status counts too: 503 is NoConnection, 404 is
// NotFound. Text that fits no kind, the empty string included, falls to Other.
TEST(DeliveryFailure, MessagesOfTheDeliveryLayerFindTheirKind) {
  struct Case {
    const char* error;
    Kind kind;
  } cases[] = {
      {"main_assets_all_1.bundle: the downloaded bytes do not match the catalog's SHA-256 (expected ab, got cd); "
       "nothing was kept",
       Kind::Damaged},
      {"main_assets_all_1.bundle: the host offers 10 bytes, the catalog says 20", Kind::Damaged},
      {"http://127.0.0.1:1/01_main_catalog.json does not match its hash file (published while it was read?); try "
       "again",
       Kind::Damaged},
      {"main_assets_all_1.bundle: the host sent 100 of 300 bytes (the next download resumes)", Kind::Interrupted},
      {"main_assets_all_1.bundle: the connection broke or went silent while reading the answer after 5 of 9 bytes "
       "(the next download resumes)",
       Kind::Interrupted},
      {"http://127.0.0.1:9/01_main_catalog.json: cannot connect", Kind::NoConnection},
      {"main_assets_all_1.bundle: cannot connect after 5 of 9 bytes (the next download resumes)", Kind::NoConnection},
      {"http://127.0.0.1:9/01_main_catalog.json: the connection timed out", Kind::NoConnection},
      {"main_assets_all_1.bundle: the host answered HTTP 503", Kind::NoConnection},
      {"main_assets_all_1.bundle: the host answered HTTP 404", Kind::NotFound},
      // The storage's own reason wins over words of the quoted path.
      {"main_assets_all_1.bundle: cannot write \"/data/cannot connect/x.part\": No space left on device",
       Kind::NoSpace},
      {"main_assets_all_1.bundle: cannot create \"/data/x.part\": Permission denied", Kind::Storage},
      {"no key \"main\" in the catalog http://127.0.0.1:1/01_main_catalog", Kind::Other},
      {"", Kind::Other},
  };
  for (auto& c : cases) EXPECT_EQ(DeliveryFailure::KindOf(c.error), c.kind) << c.error;
}

TEST(DeliveryFailure, EveryKindHasItsOwnWordsInEachLanguage) {
  // Listed by hand, so a kind added to the enum is checked only once it is entered here too.
  const Kind kinds[] = {Kind::NoConnection, Kind::Interrupted, Kind::Damaged, Kind::NotFound,
                        Kind::NoSpace,      Kind::Storage,     Kind::Other};
  for (int lang = 0; lang < 3; ++lang) {
    for (auto a : kinds) {
      auto words = DeliveryFailure::Words(a, lang);
      EXPECT_FALSE(words.empty());
      // Language 0 is the reference, and compared with itself it would fail. For the others this
      // catches an entry left as a copy of the language 0 text.
      if (lang > 0) {
        EXPECT_NE(words, DeliveryFailure::Words(a, 0)) << DeliveryFailure::NameOf(a) << " " << lang;
      }
      for (auto b : kinds) {
        if (a != b) {
          EXPECT_NE(words, DeliveryFailure::Words(b, lang)) << DeliveryFailure::NameOf(a);
        }
      }
    }
  }
  // A language number outside the table reads as English.
  EXPECT_EQ(DeliveryFailure::Words(Kind::Damaged, 7), DeliveryFailure::Words(Kind::Damaged, 0));
  // A signed index needs a lower bound as well: a check against the table's size alone would let
  // -1 through.
  EXPECT_EQ(DeliveryFailure::Words(Kind::Damaged, -1), DeliveryFailure::Words(Kind::Damaged, 0));
  // The search compares bytes, so it also pins the encoding of the accented letter in the language
  // 1 text.
  EXPECT_NE(DeliveryFailure::Words(Kind::Damaged, 1).find("da\u00f1ado"), std::string::npos);
}

// True is for failures where the catalog in hand and the host's content disagree, so repeating the
// download from that catalog would meet the same mismatch. The other kinds tested leave the
// catalog valid, and an interrupted download can resume.
TEST(DeliveryFailure, ContentThatChangedOnTheHostStartsAgainFromTheCatalog) {
  EXPECT_TRUE(DeliveryFailure::ShouldRefetchCatalog(Kind::Damaged));
  EXPECT_TRUE(DeliveryFailure::ShouldRefetchCatalog(Kind::NotFound));
  EXPECT_FALSE(DeliveryFailure::ShouldRefetchCatalog(Kind::Interrupted));
  EXPECT_FALSE(DeliveryFailure::ShouldRefetchCatalog(Kind::NoConnection));
  EXPECT_FALSE(DeliveryFailure::ShouldRefetchCatalog(Kind::NoSpace));
}

}  // namespace
