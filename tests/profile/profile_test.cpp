/*
 * Tests the registration form, the completion panel, the guide, the consent panel and the
 * orientation switch on small object trees built in code, except for one guide test that reads the
 * real main scene file. Each test first installs in-memory or headless services for the process
 * and then creates a Runtime, since components reach the store and the device through static
 * access. Input is simulated by typing into fields and calling the button handlers directly.
 * Results are read from active flags, the local store, the device and, for update checks, the
 * runtime's trace.
 */
#include <gtest/gtest.h>

#include "delivery/Autotrans3.h"
#include "delivery/UpdateChecker.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/local_store.h"
#include "platform/text_input.h"
#include "platform/widgets.h"
#include "profile/GuideLine.h"
#include "profile/InputFieldController.h"
#include "profile/PrivacyPolicy.h"
#include "profile/RegisterControl.h"
#include "profile/RegisterForm.h"
#include "profile/RegisterOrientationManager.h"
#include "tests/support/scene_layout.h"

using namespace engine;

namespace {

// Installs the process-wide services for one test and removes them at its end. It has to be
// created before the Runtime that uses them and destroyed after it.
struct Services {
  Services() {
    LocalStore::Install(MakeMemoryStore());
    auto d = std::make_unique<HeadlessDevice>();
    // The pointer is taken before ownership moves to DeviceService. It is valid only until the
    // destructor installs null.
    device = d.get();
    DeviceService::Install(std::move(d));
    // No network: an update check begun here ends at its failure panel, before any download.
    InstallHeadlessNetwork().SetReachability(NetworkReachability::NotReachable);
  }
  ~Services() {
    LocalStore::Install(nullptr);
    DeviceService::Install(nullptr);
    NetworkService::Install(nullptr);
  }
  HeadlessDevice* device;
};

// Counts the update checks begun: each shows the connectivity panel.
struct CheckCounter : TraceSink {
  int checks = 0;
  // The event name is tested first, because std::get throws when a field holds another type and
  // other events may carry other fields. Only switching the probe on counts, not switching it off.
  void OnTrace(std::string_view ev, const std::vector<TraceField>& f) override {
    if (ev == "active" && std::get<std::string>(f[0].value) == "/Profile/Probe" && std::get<bool>(f[1].value)) ++checks;
  }
};

class ProfileTest : public ::testing::Test {
 protected:
  // The names are those of the field objects in the tree, and their order is the order of
  // `inputs`, so index 0 is the name and index 4 the speciality.
  static constexpr const char* kFields[] = {"Nombre", "Apellido", "Correo electronico", "Pais de residencia",
                                            "Especialidad profesional"};
  ProfileTest() {
    rt.SetLogOutput(nullptr);
    // Set before any object is made, so no activation goes uncounted.
    rt.SetTraceSink(&counter);
    auto& root = scene.CreateRoot("Profile");
    registro = &root.CreateChild("Registro");
    auto& formObj = registro->CreateChild("Form");
    auto& sv = formObj.CreateChild("ScrollView");
    auto& content = sv.CreateChild("Viewport").CreateChild("Content");
    sv.AddComponent<ScrollRect>().content = &content;
    auto& group = content.CreateChild("CenterGroup");
    for (auto* name : kFields) {
      auto& field = group.CreateChild(name);
      auto& inputObj = field.CreateChild("Input");
      inputObj.CreateChild("Background").AddComponent<Image>();
      inputs.push_back(&inputObj.AddComponent<InputField>());
      controllers.push_back(&inputObj.AddComponent<VelApp::UI::InputFieldController>());
    }
    accept = &formObj.CreateChild("Accept");
    // Added when the inputs are already below it. It is given only the accept button and has to
    // find the five inputs in the tree itself.
    form = &formObj.AddComponent<VelApp::RegisterForm>();
    form->acceptButton = accept;
    // Each edit calls the form by hand-made wiring, so the accept button follows every keystroke
    // in any field.
    for (auto* in : inputs) in->onValueChanged.AddListener([this](std::string) { form->onChangeEventofInputField(); });

    auto& ctrlObj = root.CreateChild("Controller");
    control = &ctrlObj.AddComponent<VelApp::RegisterControl>();
    probe = &root.CreateChild("Probe");
    // Starts off, so the first update check has something to switch on and be counted by.
    probe->SetActive(false);
    // The checker sits on the controller's own object. Without a network it shows the probe, which
    // turns "a check was begun" into a trace event.
    ctrlObj.AddComponent<UpdateChecker>().InternetConnectionUI = {probe};
    control->view = form;
    control->RegistroUI = registro;
    panel = &root.CreateChild("Done");
    panel->SetActive(false);
    control->CorrectUI = {panel};
    // One step lets the components start before a test touches them.
    rt.Step();
  }
  void Fill(std::vector<std::string> texts) {
    // Fills from the first field on and leaves the rest as they are. There must be no more than
    // five texts, as the index is not checked.
    for (size_t i = 0; i < texts.size(); ++i) TypeByUser(*inputs[i], texts[i]);
  }

  // The order of these members matters: services and counter come before the runtime, so they
  // exist when it starts and are destroyed after it. `scene` is made from `rt` and has to follow
  // it.
  Services services;
  CheckCounter counter;
  Runtime rt;
  Scene& scene = rt.CreateScene("Main");
  // These pointers are not owned; the objects belong to the scene.
  GameObject *registro, *accept, *panel, *probe;
  std::vector<InputField*> inputs;
  std::vector<VelApp::UI::InputFieldController*> controllers;
  VelApp::RegisterForm* form;
  VelApp::RegisterControl* control;
};

TEST_F(ProfileTest, FindsTheFiveInputsAndShowsAcceptOnlyWhenAllAreFilled) {
  for (auto* f :
       {form->usernameInput, form->lastNameInput, form->emailInput, form->countryInput, form->specialityInput})
    EXPECT_NE(f, nullptr);
  EXPECT_EQ(form->usernameInput, inputs[0]);
  EXPECT_EQ(form->specialityInput, inputs[4]);
  EXPECT_FALSE(accept->activeSelf());
  // Four of five are filled, so the button must stay hidden.
  Fill({"Ana", "Ruiz", "ana.example", "Chile"});
  EXPECT_FALSE(accept->activeSelf());
  Fill({"Ana", "Ruiz", "ana.example", "Chile", " "});  // spaces count as filled
  EXPECT_TRUE(accept->activeSelf());
  // One emptied field is enough to hide it again; the state is worked out anew at each change.
  inputs[2]->Clear();
  EXPECT_FALSE(accept->activeSelf());
}

TEST_F(ProfileTest, AcceptStoresTheProfileAsTypedAndKeepsTheFirstDate) {
  services.device->SetNow("2026-12-22 08:05");
  control->OnAcceptButtonClick();  // empty form: nothing happens
  EXPECT_FALSE(LocalStore::Get().HasKey("APP_REGISTRO_DATE"));
  EXPECT_TRUE(registro->activeSelf());

  // From here the form is complete, so the same handler that did nothing above stores the profile,
  // hides the form and shows the completion panel.
  Fill({"Ana", "Ruiz", "ana.example", "Chile", "Nurse"});
  control->OnAcceptButtonClick();
  auto& store = LocalStore::Get();
  EXPECT_EQ(store.GetString("USERNAME"), "Ana");
  EXPECT_EQ(store.GetString("EMAIL"), "ana.example");  // no format check
  EXPECT_EQ(store.GetString("SPECIALITY"), "Nurse");
  EXPECT_EQ(store.GetString("APP_REGISTRO_DATE"), "2026-12-22 08:05");
  EXPECT_FALSE(registro->activeSelf());
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_TRUE(Screen::autorotateToLandscapeLeft());

  rt.RunSeconds(120);
  registro->SetActive(true);  // reopened: cleared, then filled again
  EXPECT_TRUE(inputs[0]->text().empty());
  Fill({"Eva", "Ruiz", "eva@example.org", "Chile", "Doctor"});
  control->OnAcceptButtonClick();
  EXPECT_EQ(store.GetString("USERNAME"), "Eva");
  // The second profile overwrites the first, but the date is written only while there is none.
  EXPECT_EQ(store.GetString("APP_REGISTRO_DATE"), "2026-12-22 08:05");
}

TEST_F(ProfileTest, ContinueHidesThePanelAndChecksForUpdatesEachTime) {
  panel->SetActive(true);
  control->Continue_BtnClick();
  EXPECT_FALSE(panel->activeSelf());
  probe->SetActive(false);  // as a failed probe leaves it
  control->Continue_BtnClick();
  // The probe was switched off in between, since showing one that is already on might not be
  // traced as a change.
  EXPECT_EQ(counter.checks, 2);
}

TEST_F(ProfileTest, CompletionPanelContinuesByItselfAfterThreeSecondsUnlessHidden) {
  auto& auto3 = panel->AddComponent<Autotrans3>();
  auto3.registerControl = control;
  panel->SetActive(true);
  // The two runs stop on either side of the 3 s, at 2.9 s and 3.1 s.
  rt.RunSeconds(2.9);
  EXPECT_EQ(counter.checks, 0);
  rt.RunSeconds(0.2);
  EXPECT_EQ(counter.checks, 1);
  EXPECT_FALSE(panel->activeSelf());

  panel->SetActive(true);
  rt.RunSeconds(1);
  panel->SetActive(false);  // hidden before the call: it does nothing
  // Goes to 4 s after the panel was shown, past the moment at which a call left pending would have
  // come.
  rt.RunSeconds(3);
  EXPECT_EQ(counter.checks, 1);
}

TEST_F(ProfileTest, CompletionPanelShownAgainWithinThreeSecondsContinuesOnce) {
  auto& auto3 = panel->AddComponent<Autotrans3>();
  auto3.registerControl = control;
  panel->SetActive(true);
  rt.RunSeconds(1);
  panel->SetActive(false);
  panel->SetActive(true);  // its 3 seconds start again; the first call is gone
  // This is 3.5 s after the first showing but only 2.5 s after the second, so a surviving first
  // call would already have counted. The next 0.6 s pass the new 3 s mark.
  rt.RunSeconds(2.5);
  EXPECT_EQ(counter.checks, 0);
  rt.RunSeconds(0.6);
  EXPECT_EQ(counter.checks, 1);
  rt.RunSeconds(5);
  EXPECT_EQ(counter.checks, 1) << "two calls were pending at once";
}

TEST_F(ProfileTest, InputBackgroundBrightensWhileEditedOrFilled) {
  auto* back = inputs[0]->gameObject().FindChild("Background")->GetComponent<Image>();
  // An empty field that is not being edited stays faint at 0.1; editing or text brings it to 1.
  EXPECT_FLOAT_EQ(back->color().a, 0.1f);
  controllers[0]->BeginEditEvent();
  EXPECT_FLOAT_EQ(back->color().a, 1.0f);
  controllers[0]->EndEditEvent();
  EXPECT_FLOAT_EQ(back->color().a, 0.1f);
  inputs[0]->SetText("x");
  // Ending the edit looks at the text, so the filled field stays bright where the empty one above
  // dimmed.
  controllers[0]->EndEditEvent();
  EXPECT_FLOAT_EQ(back->color().a, 1.0f);
}

TEST(Guide, ShownOnTheFirstTwoRunsOnly) {
  // Outside the loop on purpose: the store lasts over the three runs while each run gets a new
  // Runtime, as in an app started again.
  Services s;
  std::vector<bool> shown;
  for (int run = 0; run < 3; ++run) {
    Runtime rt;
    auto& root = rt.CreateScene("Main").CreateRoot("G");
    auto& panel = root.CreateChild("Guide");
    root.AddComponent<VelApp::GuideLine>().guideUIgo = &panel;
    rt.Step();
    shown.push_back(panel.activeSelf());
  }
  EXPECT_EQ(shown, (std::vector<bool>{true, true, false}));
  // The third run does not count further, so the number stops at 2.
  EXPECT_EQ(LocalStore::Get().GetInt("GUIDESHOWNUM"), 2);
}

// The main scene's guide as the window lays it out: its words and its button on its own panel.
TEST(Guide, ItsHintAndButtonSitOnAPanelOfItsOwn) {
  scene_layout::Scene scene(WARD360_SOURCE_DIR "/content/main/Main.scene.json");
  int guides = 0;
  scene.Each("GuideLine", [&](const std::string&, const engine::Value& f) {
    std::string guide = scene.Ref(f.Find("guideUIgo"));
    // A failure here leaves only this callback; other guides are still looked at.
    ASSERT_TRUE(scene.Has(guide)) << guide;
    ++guides;
    EXPECT_NE(scene.Component(guide, "Image"), nullptr) << guide << " draws nothing behind its words";
    // Whatever lies below the guide has to fit inside its rectangle, and the message gives both
    // rectangles when it does not.
    for (auto& part : scene.Below(guide))
      EXPECT_TRUE(scene.RectOf(guide).Holds(scene.RectOf(part))) << part << " (" << scene.RectOf(part) << ") outside "
                                                                 << guide << " (" << scene.RectOf(guide) << ")";
  });
  // Without this the test would pass on a scene with no guide, as the callback would never run.
  EXPECT_GT(guides, 0);
}

TEST(Consent, TextFollowsTheInterfaceLanguageAndAcceptFollowsTheToggle) {
  // -1 means that no language is stored, and 7 is a number that no language has. Both must read as
  // English.
  for (int lang : {-1, 0, 1, 2, 7}) {
    Services s;
    if (lang >= 0) LocalStore::Get().SetInt("DEVICELOCALE", lang);
    Runtime rt;
    auto& root = rt.CreateScene("Main").CreateRoot("Consent");
    auto& pp = root.AddComponent<PrivacyPolicy>();
    for (auto* n : {"En", "Es", "Zh"}) pp.privacygos.push_back(&root.CreateChild(n));
    auto& btn = root.CreateChild("Accept").AddComponent<Button>();
    pp.acceptBtn = &btn;
    rt.Step();
    // For the list above this gives 0, 0, 1, 2 and 0.
    int want = lang < 0 || lang > 2 ? 0 : lang;  // a number of no language reads as English
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pp.privacygos[i]->activeSelf(), i == want) << lang;
    pp.PrivacyAgreed(true);
    EXPECT_TRUE(btn.interactable);
    pp.PrivacyAgreed(false);
    EXPECT_FALSE(btn.interactable);
    pp.EsPrivacyPolicy();
    // The Spanish page opens whichever language is set, because the handler is tied to its own
    // link.
    EXPECT_EQ(s.device->openedUrls().back(), PrivacyPolicy::SiteAddress() + "/es/politica-de-privacidad/");
  }
}

// A store whose file was damaged and set aside at open.
class SetAsideStore : public LocalStore {
 public:
  // The store works normally and passes everything to a memory store; only openNotice differs, so
  // the panel's notice can come from nothing else.
  bool HasKey(std::string_view k) const override { return in_->HasKey(k); }
  int32_t GetInt(std::string_view k, int32_t d) const override { return in_->GetInt(k, d); }
  std::string GetString(std::string_view k, std::string_view d) const override { return in_->GetString(k, d); }
  std::optional<StoreValue> Get(std::string_view k) const override { return in_->Get(k); }
  void SetInt(std::string_view k, int32_t v) override { in_->SetInt(k, v); }
  void SetString(std::string_view k, std::string_view v) override { in_->SetString(k, v); }
  void DeleteKey(std::string_view k) override { in_->DeleteKey(k); }
  void DeleteAll() override { in_->DeleteAll(); }
  std::vector<std::pair<std::string, StoreValue>> All() const override { return in_->All(); }
  std::string openNotice() const override { return "local store \"s\" is damaged; it was moved aside"; }

 private:
  std::unique_ptr<LocalStore> in_ = MakeMemoryStore();
};

TEST(Consent, AStoreSetAsideAtOpenIsSaidInTheInterfaceLanguage) {
  for (int lang : {-1, 0, 1, 2}) {
    Services s;
    // For -1 the plain memory store from Services stays, which is the case without a notice.
    if (lang >= 0) LocalStore::Install(std::make_unique<SetAsideStore>());
    // Written after the install, because replacing the store would lose a language set before.
    LocalStore::Get().SetInt("DEVICELOCALE", lang < 0 ? 1 : lang);
    Runtime rt;
    auto& root = rt.CreateScene("Main").CreateRoot("Consent");
    auto& pp = root.AddComponent<PrivacyPolicy>();
    pp.storeNoticeText = &root.CreateChild("StoreNotice").AddComponent<Text>();
    // Hidden at first, so a visible notice was switched on by the panel itself.
    pp.storeNoticeText->gameObject().SetActive(false);
    rt.Step();
    EXPECT_EQ(pp.storeNoticeText->gameObject().activeSelf(), lang >= 0) << "only when the store was set aside";
    if (lang >= 0) {
      EXPECT_EQ(pp.storeNoticeText->text(), PrivacyPolicy::StoreNoticeWords(lang));
    }
  }
  // If the languages shared one text, the comparison above could not tell whether the right one
  // was chosen.
  EXPECT_NE(PrivacyPolicy::StoreNoticeWords(1), PrivacyPolicy::StoreNoticeWords(0));
}

TEST(OrientationSwitcher, CanvasFollowsTheScreenShapeAndLocksPortraitOnce) {
  Services s;
  Runtime rt;
  auto& root = rt.CreateScene("Main").CreateRoot("Switch");
  auto& m = root.AddComponent<RegisterOrientationManager>();
  m.canvas_land = &root.CreateChild("Land");
  m.canvas_port = &root.CreateChild("Port");
  // Wider than tall, so the landscape canvas is the one to show.
  s.device->screen().SetSize(1920, 1080);
  rt.Step();
  EXPECT_TRUE(m.canvas_land->activeSelf());
  EXPECT_FALSE(m.canvas_port->activeSelf());
  EXPECT_EQ(Screen::orientation(), ScreenOrientation::AutoRotation);  // not reached the check
  // The lock waits for this flag; the step before has shown that the screen's shape alone does not
  // bring it.
  m.reachedToCheckUpdate = true;
  rt.Step();
  EXPECT_EQ(Screen::orientation(), ScreenOrientation::Portrait);
  EXPECT_FALSE(m.flag);
  // Undoes the lock from outside. The flag checked above is already down, so the next step must
  // leave this setting alone.
  Screen::SetOrientation(ScreenOrientation::AutoRotation);
  rt.Step();
  EXPECT_EQ(Screen::orientation(), ScreenOrientation::AutoRotation);  // once only
}

}  // namespace
