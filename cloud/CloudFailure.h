#pragma once
// What went wrong with the cloud tables, in a person's words, for the score and statistics
// boards, in the three interface languages (0 English, 1 Spanish, 2 Chinese; others read as
// English). The status itself goes to the log; these words are what a board shows.
#include <string>

#include "platform/cloud_tables.h"

namespace CloudFailure {

// The service could not be reached or did not answer in time (as opposed to refusing).
bool IsConnection(engine::CloudErrorKind kind);

// The results row was not stored: it is kept and sent again.
std::string ResultsNotSent(engine::CloudErrorKind kind, int languageNumber);
// The statistics could not be brought up to date: the board shows the last figures, or, when
// none were ever kept, none.
std::string StatisticsNotLoaded(engine::CloudErrorKind kind, int languageNumber, bool figuresKept);
// Nothing can be sent while the profile lacks an e-mail or a country.
std::string ProfileIncomplete(int languageNumber);

}  // namespace CloudFailure
