// Widgets written in scene files, and the trace lines their changes report.
#include "platform/curved_canvas.h"
#include "platform/text_input.h"
#include "tests/platform/widgets/widget_fixture.h"

using namespace engine;
using widgets_test::TraceLine;
using widgets_test::WidgetTest;

namespace {

// Loads a form written as scene JSON and checks that fields, references, assets and event bindings
// arrive in the live widgets, that faulty fields are refused with a precise message, and that text
// and alpha changes are traced. This component is the receiving end of the bindings: it is
// registered by name, the scene text refers to it by that name, and it records the calls it gets.
// Most of the loading tests go through Load, which steps the runtime once, whereas the refusal
// test only parses. The last two tests build their objects in code on the base fixture's scene.
class Tally : public Component {
 public:
  int presses = 0;
  std::vector<int> chosen;
  void Hit() { ++presses; }
  void Chose(int v) { chosen.push_back(v); }
  // Bindings find operations by these strings, so they must match the "op" entries in the scene
  // text. Chose takes an int because its binding is marked dynamic and passes on the dropdown's
  // new value.
  static void Bind(ClassBuilder<Tally>& c) { c.Operation("Hit", &Tally::Hit).Operation("Chose", &Tally::Chose); }
};
// The quoted name is what the scene text uses, both as the component's type and as the binding's
// target component.
ENGINE_REGISTER_COMPONENT(Tally, "WidgetsTestTally")

const char* kScene = R"({"scene": "Form", "objects": [
  {"name": "Logic", "components": [{"type": "WidgetsTestTally"}]},
  {"name": "Canvas", "rect": {"x": 0, "y": 0, "w": 1080, "h": 1920},
   "components": [{"type": "Canvas", "fields": {"renderMode": "WorldSpace", "sortingOrder": 2}},
                  {"type": "CurvedCanvas", "fields": {"angle": 60, "controlMethod": "Gaze"}},
                  {"type": "CanvasGroup", "fields": {"alpha": 0.5, "interactable": false}}],
   "children": [
    {"name": "Title", "rect": {"x": 10, "y": -20, "w": 300, "h": 80},
     "components": [{"type": "Text", "fields": {"text": "Hola", "fontSize": 40, "color": [1, 0, 0, 0.25]}}]},
    {"name": "Bar", "components": [{"type": "Image", "fields": {"sprite": {"asset": "pics/bar"}, "fillAmount": 0.3,
                                                                "raycastTarget": false}}]},
    {"name": "Ok", "components": [{"type": "Image"}, {"type": "Button", "fields": {
       "interactable": false,
       "onClick": [{"target": "/Logic", "component": "WidgetsTestTally", "op": "Hit"}]}}]},
    {"name": "Lang", "components": [{"type": "Dropdown", "fields": {
       "options": ["English", "Spanish"], "value": 1, "captionText": {"ref": "/Canvas/Lang/Label"},
       "onValueChanged": [{"target": "/Logic", "component": "WidgetsTestTally", "op": "Chose", "dynamic": true}]}}],
     "children": [{"name": "Label", "components": [{"type": "Text"}]}]},
    {"name": "Mail", "components": [{"type": "InputField", "fields": {"contentType": "EmailAddress",
                                                                      "characterLimit": 40, "text": "a@b.c"}}]},
    {"name": "Sphere", "components": [{"type": "Renderer", "fields": {"color": [0, 0, 0, 1], "renderQueue": 3003}}]}
  ]}]})";

class SceneWidgetsTest : public WidgetTest {
 protected:
  // The asset has to be known before a scene naming it is loaded, since a sprite with an unknown
  // key is refused. The width of 512 lets a test recognise this very sprite later.
  SceneWidgetsTest() {
    auto bar = std::make_shared<Sprite>();
    bar->width = 512;
    rt.AddAsset("pics/bar", bar);
  }
  // The step after LoadScene lets the load finish and the components run for the first time, which
  // the dropdown's caption depends on. The scene returned is the newly active one, not the
  // fixture's own scene member.
  Scene& Load(const char* text) {
    auto h = rt.LoadScene({"Form", "form.scene.json", text});
    rt.Step();
    EXPECT_TRUE(h.IsDone());
    return *rt.activeScene();
  }
  // Returns the error's message, or an empty string if the text parsed, so a faulty scene that is
  // accepted by mistake fails the comparison. Exceptions of other types are not caught here.
  std::string LoadError(const std::string& text) {
    try {
      rt.ParseScene({"Bad", "bad.scene.json", text});
    } catch (const engine::Error& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(SceneWidgetsTest, FieldsAndRectsComeFromTheFile) {
  Scene& s = Load(kScene);
  auto* title = s.FindPath("/Canvas/Title");
  auto* text = title->GetComponent<Text>();
  EXPECT_EQ(text->text(), "Hola");
  EXPECT_EQ(text->fontSize(), 40);
  // Exact comparison works because 0.25 has an exact float value; 0.3 below is compared with a
  // tolerance.
  EXPECT_EQ(text->color(), (Color{1, 0, 0, 0.25f}));
  EXPECT_EQ(title->transform().anchoredPosition, (Vector2{10, -20}));
  EXPECT_EQ(title->transform().sizeDelta, (Vector2{300, 80}));

  auto* bar = s.FindPath("/Canvas/Bar")->GetComponent<Image>();
  // Stops the test here on a null sprite, as the next lines dereference it.
  ASSERT_NE(bar->sprite(), nullptr);
  EXPECT_EQ(bar->sprite()->key, "pics/bar");
  EXPECT_EQ(bar->sprite()->width, 512);
  EXPECT_FLOAT_EQ(bar->fillAmount(), 0.3f);
  EXPECT_FALSE(bar->raycastTarget);

  auto* canvas = s.FindPath("/Canvas");
  EXPECT_EQ(canvas->GetComponent<Canvas>()->renderMode, Canvas::RenderMode::WorldSpace);
  EXPECT_EQ(canvas->GetComponent<CurvedCanvas>()->controlMethod(), CurvedCanvas::ControlMethod::Gaze);
  // The value comes from the CanvasGroup on the same object.
  EXPECT_FLOAT_EQ(GetUiAlpha(*canvas), 0.5f);

  auto* lang = s.FindPath("/Canvas/Lang")->GetComponent<Dropdown>();
  EXPECT_EQ(lang->captionString(), "Spanish");  // shown as the dropdown first runs
  auto* mail = s.FindPath("/Canvas/Mail")->GetComponent<InputField>();
  EXPECT_EQ(mail->text(), "a@b.c");
  EXPECT_EQ(mail->contentType, InputField::ContentType::EmailAddress);

  auto* sphere = s.FindPath("/Canvas/Sphere");
  EXPECT_FLOAT_EQ(GetMaterialAlpha(*sphere), 1);
  EXPECT_EQ(sphere->GetComponent<Renderer>()->renderQueue, 3003);
  EXPECT_EQ(ObservedAlpha(*sphere), 1.0f);
  // An object with neither a graphic nor a renderer has no alpha to observe, which is told apart
  // from an alpha of 0.
  EXPECT_EQ(ObservedAlpha(*s.FindPath("/Logic")), std::nullopt);
}

TEST_F(SceneWidgetsTest, BindingsCallTheirOperationsOnceTheControlsMayBeUsed) {
  Scene& s = Load(kScene);
  auto* tally = s.FindPath("/Logic")->GetComponent<Tally>();
  auto* ok = s.FindPath("/Canvas/Ok");
  // Two things block this button: its own flag and the group above. Its own is reported first, and
  // only once that is lifted does the group's message appear.
  EXPECT_EQ(PointerClick(*ok), "/Canvas/Ok is not interactable");
  ok->GetComponent<Button>()->interactable = true;
  EXPECT_EQ(PointerClick(*ok), "/Canvas/Ok is not interactable (a CanvasGroup above it is not)");
  s.FindPath("/Canvas")->GetComponent<CanvasGroup>()->interactable = true;
  EXPECT_EQ(PointerClick(*ok), "");
  // Three clicks were tried, but the two refused ones never reached the binding.
  EXPECT_EQ(tally->presses, 1);

  // The file starts the dropdown at 1, so choosing 0 is a real change. That chosen holds only this
  // 0 also shows that loading the initial value did not call the binding.
  EXPECT_EQ(ChooseByUser(*s.FindPath("/Canvas/Lang")->GetComponent<Dropdown>(), 0), "");
  EXPECT_EQ(tally->chosen, (std::vector<int>{0}));
}

TEST_F(SceneWidgetsTest, BadWidgetFieldsAreRefusedWithFileObjectAndField) {
  struct Case {
    std::string component, want;
  };
  // Each message leads from the file to the object, then to the component and field, with an index
  // for a list entry such as onClick[0]. Some rows give just the start of the message.
  const Case cases[] = {
      {R"({"type": "Canvas", "fields": {"renderMode": "Sideways"}})",
       "bad.scene.json: /C: Canvas.renderMode: \"Sideways\" is not a member of Canvas.RenderMode"},
      {R"({"type": "Image", "fields": {"sprite": {"asset": "pics/none"}}})",
       "bad.scene.json: /C: Image.sprite: no asset \"pics/none\""},
      {R"({"type": "Text", "fields": {"fontSize": "big"}})", "bad.scene.json: /C: Text.fontSize: expected"},
      {R"({"type": "Button", "fields": {"onClick": [{"target": "/C", "component": "Button", "op": "Fly"}]}})",
       "bad.scene.json: /C: Button.onClick[0]: class Button has no operation \"Fly\""},
      {R"({"type": "InputField", "fields": {"contentType": "Telepathy"}})",
       "bad.scene.json: /C: InputField.contentType: \"Telepathy\" is not a member"},
  };
  for (auto& c : cases) {
    // Wraps the component in a scene with one object named C. The Button row targets that same
    // "/C", so its target and component resolve and the missing operation is what gets reported.
    std::string err = LoadError(R"({"objects": [{"name": "C", "components": [)" + c.component + "]}]}");
    // Compares only as many characters as the row gives, and prints the whole message on failure.
    EXPECT_EQ(err.substr(0, c.want.size()), c.want) << err;
  }
}

TEST_F(SceneWidgetsTest, TextAndAlphaReportOnlyRealChanges) {
  auto& canvas = MakeCanvas();
  auto& label = canvas.CreateChild("Label");
  auto& t = label.AddComponent<Text>();
  t.SetText("Loading");
  // Same text again, so no trace line; the SetUiAlpha repeat below is likewise silent. Six calls
  // on the label thus leave three lines.
  t.SetText("Loading");
  t.SetText("Done");
  SetUiAlpha(label, 0.5f);
  SetUiAlpha(label, 0.5f);
  auto& sphere = scene.CreateRoot("BlackSphere");
  sphere.AddComponent<Renderer>();
  // Material alpha is traced under the same "alpha" event as UI alpha. The recorder formats
  // numbers to two decimals, hence "0.30".
  SetMaterialAlpha(sphere, 0.3f);
  SetUiAlpha(sphere, 0);  // no UI alpha: nothing changes
  EXPECT_EQ(trace.lines, (std::vector<TraceLine>{{"text", "/Canvas/Label", "Loading"},
                                                 {"text", "/Canvas/Label", "Done"},
                                                 {"alpha", "/Canvas/Label", "0.50"},
                                                 {"alpha", "/BlackSphere", "0.30"}}));
  EXPECT_FLOAT_EQ(GetMaterialAlpha(sphere), 0.3f);
  // An object without UI alpha reads as fully opaque, whatever its material alpha is.
  EXPECT_FLOAT_EQ(GetUiAlpha(sphere), 1);
}

TEST_F(SceneWidgetsTest, UiAlphaPrefersTheCanvasGroup) {
  auto& canvas = MakeCanvas();
  auto& card = MakeImage(canvas, "Card", {}, {10, 10});
  // With no CanvasGroup yet, the alpha goes into the image's own colour.
  SetUiAlpha(card, 0.2f);
  EXPECT_FLOAT_EQ(card.GetComponent<Image>()->color().a, 0.2f);
  auto& g = card.AddComponent<CanvasGroup>();
  SetUiAlpha(card, 0.7f);
  EXPECT_FLOAT_EQ(g.alpha(), 0.7f);
  // The image keeps its earlier 0.2, because the group took the new value instead.
  EXPECT_FLOAT_EQ(card.GetComponent<Image>()->color().a, 0.2f);
  // The group's value is returned as it stands, not multiplied by the image's, which would give
  // 0.14.
  EXPECT_FLOAT_EQ(GetUiAlpha(card), 0.7f);
}

}  // namespace
