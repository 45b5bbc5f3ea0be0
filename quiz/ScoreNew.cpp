/*
 * Counts the correct answers kept in the local store, shows them on the score board and uploads
 * one results row per e-mail address. Get_Result resets and refills totalPoint through
 * DisplayResult, then LoadTableByName starts a chain of callbacks: load the table, look for an
 * existing row, insert a new one. The upload runs only once the content is marked completed.
 * uploading_ is set at the start of the chain and cleared at its ends, by UploadEnded directly or
 * through UploadFailed.
 */
#include "quiz/ScoreNew.h"

#include <cmath>

#include "cloud/CloudFailure.h"
#include "languages/LangHelper.h"
#include "launch/CustomDebug.h"
#include "platform/device.h"
#include "platform/local_store.h"
#include "platform/tween.h"
#include "playback/Main_content.h"
#include "playback/VideoManager.h"
#include "store/LocalDBManager.h"

namespace {

// The scored questions in board order.
constexpr LocalDB kScored[] = {LocalDB::Q3, LocalDB::Q4, LocalDB::Q5, LocalDB::Q61, LocalDB::Q62, LocalDB::Q63};

// A question's correctness is kept apart from its answer, under the same key with "A" appended.
std::string FlagKey(LocalDB q) { return std::string(LocalDBKey(q)) + "A"; }

// A question without a flag counts as incorrect, so one never answered shows the incorrect bar.
bool IsCorrect(LocalDB q) {
  auto& store = engine::LocalStore::Get();
  return store.HasKey(FlagKey(q)) && store.GetInt(FlagKey(q)) == 1;
}

void Show(engine::GameObject* o, bool on) {
  if (o) o->SetActive(on);
}

// A board position the scene's arrays may not reach: nothing to show there.
engine::GameObject* At(const std::vector<engine::GameObject*>& bars, int q) {
  return q >= 0 && q < static_cast<int>(bars.size()) ? bars[q] : nullptr;
}

}  // namespace

void ScoreNew::Start() {
  SetUpCloud();
  if (IsContentCompleted() && ScoreBtn) ScoreBtn->SetActive(true);
}

bool ScoreNew::IsContentCompleted() const {
  auto& store = engine::LocalStore::Get();
  auto key = LocalDBKey(LocalDB::CONTENT_COMPLETED);
  return store.HasKey(key) && store.GetInt(key) == 1;
}

void ScoreNew::ContentEnd() {
  // Written before Get_Result, whose upload step returns at once while this flag is missing.
  engine::LocalStore::Get().SetInt(LocalDBKey(LocalDB::CONTENT_COMPLETED), 1);
  Get_Result(true);
}

void ScoreNew::GetScoreBoard() { Get_Result(false); }

// Sends the total of the last display; the answers are not counted again.
void ScoreNew::RetryUpload() { LoadTableByName(); }

void ScoreNew::Get_Result(bool scenchk) {
  if (scenchk) {
    Main_content* content = VideoManager::Instance()->main_Content;
    if (engine::GameObject* red = content ? content->redSphere : nullptr) {
      red->SetActive(true);
      engine::Tweens::MaterialAlpha(*red, 1, 0.5f);
    }
  }
  // CW_Result adds to the total, so a second display without this reset would count on from the
  // first. The display comes before the upload because the row carries totalPoint.
  totalPoint = 0;
  DisplayResult();
  LoadTableByName();
}

// Counts straight from the store and leaves totalPoint and the board alone.
int ScoreNew::CorrectAnswers() {
  int n = 0;
  for (auto q : kScored) n += IsCorrect(q) ? 1 : 0;
  return n;
}

// Rounds to the nearest whole number: 1 of 6 is 16.67 and gives 17, 4 give 67 and 5 give 83.
int ScoreNew::Percent(int correct) { return static_cast<int>(std::lround(correct * 100.0 / 6.0)); }

void ScoreNew::CW_Result(LocalDB localDB, int qnum) {
  bool correct = IsCorrect(localDB);
  Show(At(correctAnswerBars, qnum), correct);
  Show(At(IncorrectAnswerBars, qnum), !correct);
  if (correct) ++totalPoint;
}

void ScoreNew::DisplayResult() {
  // Board positions run from 1 to 6, so index 0 of the bar arrays is not used; position 1 is Q3
  // and position 6 is Q63.
  for (int q = 1; q <= 6; ++q) CW_Result(kScored[q - 1], q);
  totalPoint = std::clamp(totalPoint, 0, 6);
  if (ScoreText) ScoreText->SetText(std::to_string(Percent(totalPoint)));
  if (ctext) ctext->SetText(std::to_string(totalPoint));
  if (ictext) ictext->SetText(std::to_string(6 - totalPoint));
  Show(ScoreBoardUI, true);
  if (gameObject().activeInHierarchy()) StartCoroutine(ShowCloseButton());
}

engine::Routine ScoreNew::ShowCloseButton() {
  co_await engine::WaitSeconds(5);
  Show(closeBtn, true);
}

std::string ScoreNew::ChosenQAnswer(LocalDB localDB) {
  std::string v = engine::LocalStore::Get().GetString(LocalDBKey(localDB));
  return v.empty() ? "NONE" : v;
}

std::string ScoreNew::ChosenHotAnswer(LocalDB localDB) {
  auto& store = engine::LocalStore::Get();
  if (!store.HasKey(LocalDBKey(localDB))) return "NONE";
  int32_t v = store.GetInt(LocalDBKey(localDB));
  // Bit n of the stored number stands for choice n: 5 has bits 0 and 2 set and gives ANSWERstr[0]
  // followed by ANSWERstr[2]. Bits above 9 are ignored, and 0 gives "NONE".
  std::string out;
  for (int n = 0; n <= 9; ++n)
    if (v & (1 << n)) out += ANSWERstr[n];
  return out.empty() ? "NONE" : out;
}

// ---- the upload ----

void ScoreNew::LoadTableByName() {
  if (uploading_) return;  // the upload in flight answers for this display too
  if (!IsContentCompleted()) {
    CustomDebug::Debug("results row: the content is not completed yet; nothing is uploaded");
    return;
  }
  Show(uploadFailedUI, false);
  // The e-mail is the row's key, so without it there is nothing to look up or store the row under.
  if (LocalDBManager::email().empty() || LocalDBManager::country().empty()) {
    engine::Debug::Log("results row: the profile has no e-mail or country; nothing is uploaded");
    if (uploadFailedText)
      uploadFailedText->SetText(CloudFailure::ProfileIncomplete(LangHelper::InterfaceLanguageNumber()));
    Show(uploadFailedUI, true);
    return;
  }
  auto* c = client();
  if (!c) return UploadFailed(NoService());
  // Raised only after the early returns above; from here on the callback chain has to lower it.
  uploading_ = true;
  c->LoadTable(dvktbname, owner(), [this](const engine::CloudStatus& s) {
    if (!s.ok()) {
      engine::Debug::LogError(s.Describe());
      UploadFailed(s);
      return;
    }
    DVKTableCheck();
  });
}

void ScoreNew::DVKTableCheck() {
  auto* c = client();
  if (!c) return UploadFailed(NoService());
  c->GetItem(dvktbname, {{pkOfdvkTb, LocalDBManager::email()}}, owner(),
             [this](const engine::CloudStatus& s, const engine::CloudItem& item) {
               if (!s.ok()) {
                 engine::Debug::LogError("Already Registered!======" + s.Describe());
                 UploadFailed(s);
                 return;
               }
               if (!item.empty()) {
                 engine::Debug::Log("Already Registered!");
                 UploadEnded();
                 return;
               }
               engine::Debug::Log("Already Note Registered!");
               InsertUserTodvk();
             });
}

void ScoreNew::InsertUserTodvk() {
  // The answers are read from the store now, after the lookup, while totalPoint is that of the
  // last display.
  engine::CloudItem row{
      {"email", LocalDBManager::email()},
      {"RegistreDate", LocalDBManager::regdate()},
      {"FullName", LocalDBManager::lastname() + LocalDBManager::username()},
      {"Country", LocalDBManager::country()},
      {"Background", LocalDBManager::speciality()},
      {"Q1H", ChosenHotAnswer(LocalDB::Q1H)},
      {"Q2H", ChosenHotAnswer(LocalDB::Q2H)},
      {"Q3", ChosenQAnswer(LocalDB::Q3)},
      {"Q4", ChosenQAnswer(LocalDB::Q4)},
      {"Q5", ChosenQAnswer(LocalDB::Q5)},
      {"Q61", ChosenQAnswer(LocalDB::Q61)},
      {"Q62", ChosenQAnswer(LocalDB::Q62)},
      {"Q63", ChosenQAnswer(LocalDB::Q63)},
      {"Q7H", ChosenHotAnswer(LocalDB::Q7H)},
      {"Q8H", ChosenHotAnswer(LocalDB::Q8H)},
      {"TOTALPOINT", std::to_string(totalPoint)},
      {"END DATE", engine::LocalNow().Format("yyyy-MM-dd HH:mm")},
      {"PhoneSystem", GetPhoneSystem()},
      {"DeviceModel", GetDeviceModel()},
      {"DeviceOS", GetDeviceOS()},
  };
  for (const char* a : {"Country", "Background", "END DATE", "RegistreDate", "FullName", "email", "Q4", "Q8H"})
    CustomDebug::Debug("DynamoDB test " + row[a]);
  auto* c = client();
  if (!c) return UploadFailed(NoService());
  // The condition closes the gap between the lookup and this write: if a row with the same e-mail
  // appeared meanwhile, it is not overwritten.
  c->PutItem(dvktbname, row, engine::PutCondition::KeyDoesNotExist, pkOfdvkTb, owner(),
             [this](const engine::CloudStatus& s) {
               if (s.ok()) {
                 engine::Debug::Log("Insert Successfully");
               } else if (s.kind == engine::CloudErrorKind::ConditionFailed) {
                 engine::Debug::Log("Already Registered!");
               } else {
                 engine::Debug::LogError("Already Registered!======sssss" + s.Describe());
                 return UploadFailed(s);
               }
               UploadEnded();
             });
}

void ScoreNew::UploadEnded() { uploading_ = false; }

// The answers stay frozen in the store, so nothing is lost: the next display, or the retry
// button, sends the same row.
void ScoreNew::UploadFailed(const engine::CloudStatus& status) {
  // Lowering the flag lets RetryUpload start again. When the service was missing from the outset
  // the flag was never raised, and this changes nothing.
  UploadEnded();
  if (uploadFailedText)
    uploadFailedText->SetText(CloudFailure::ResultsNotSent(status.kind, LangHelper::InterfaceLanguageNumber()));
  Show(uploadFailedUI, true);
}

void ScoreNew::Bind(engine::ClassBuilder<ScoreNew>& c) {
  using S = ScoreNew;
  c.Base("CloudTableBase");
  c.Field("ScoreBoardUI", &S::ScoreBoardUI)
      .Field("ScoreText", &S::ScoreText)
      .Field("ctext", &S::ctext)
      .Field("ictext", &S::ictext)
      .Field("closeBtn", &S::closeBtn)
      .Field("correctAnswerBars", &S::correctAnswerBars)
      .Field("IncorrectAnswerBars", &S::IncorrectAnswerBars)
      .Field("ScoreBtn", &S::ScoreBtn)
      .Field("uploadFailedUI", &S::uploadFailedUI)
      .Field("uploadFailedText", &S::uploadFailedText);
  c.Operation("ContentEnd", &S::ContentEnd)
      .Operation("GetScoreBoard", &S::GetScoreBoard)
      .Operation("RetryUpload", &S::RetryUpload);
}
ENGINE_REGISTER_COMPONENT(ScoreNew, "ScoreNew")
