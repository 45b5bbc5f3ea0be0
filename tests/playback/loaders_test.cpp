// The loaders of clips, pictures and audio on the scripted asset delivery.
#include "playback/AudioLoadFromBundle.h"
#include "playback/ImageLoadFromBundle.h"
#include "tests/playback/content_fixture.h"

namespace playback_test {
namespace {

// LoadingText and Loader follow their pointers unchecked, so they need the panel and the player to
// exist. A test that destroys a player has to take its loader first, because Loader finds it
// through that player.
class Loaders : public ContentFixture {
 protected:
  VideoLoadFromAddress* Loader(int n) const { return Player(n)->GetComponent<VideoLoadFromAddress>(); }
  std::string LoadingText() const { return Obj("/Canvas/Loading/Text")->GetComponent<engine::Text>()->text(); }
};

// Entry 0 keeps its default values. Tests that want a loader apart from the running content
// activate /Videos/V0 by hand and drive that one.
std::vector<Video> Two() {
  std::vector<Video> v(3);
  v[1] = {300, 2};
  v[2] = {300, 2, true, false, 1};
  return v;
}

TEST_F(Loaders, TheFirstVideoLoadsBehindBlackWithItsPercentage) {
  assets->clips["clip1"] = {300, 2.0};
  Open(Two());
  EXPECT_TRUE(Shown("/Canvas/Loading"));
  EXPECT_FLOAT_EQ(Alpha("/BlackSphere"), 1);
  // The fake reports no progress until done: the text is rebuilt at most every 0.2 s meanwhile.
  std::vector<double> updates;
  std::string last;
  ASSERT_TRUE(RunUntil(
      [&] {
        if (!Shown("/Canvas/Loading")) return true;  // what a hidden panel says is not seen
        if (LoadingText() != last || (updates.empty() && !LoadingText().empty())) updates.push_back(rt.time());
        last = LoadingText();
        return false;
      },
      3));
  // The last text may catch the completion's 100 %, depending on whether the frame's update runs
  // before or after the load's continuation.
  EXPECT_TRUE(last == "Loading 0%" || last == "Loading 100%") << last;
  // The clock starts when the panel was first seen hidden, so the second measured is the fade
  // alone. The 0.05 s tolerance leaves room for one frame, about 0.033 s at 30 fps.
  double started = rt.time();
  ASSERT_TRUE(RunUntil([&] { return Alpha("/BlackSphere") <= 0; }, 2));
  EXPECT_NEAR(rt.time() - started, 1.0, 0.05);
  EXPECT_EQ(assets->LoadCount("clip1"), 1);
}

TEST_F(Loaders, RequestsWhileHeldOrLoadingStartNothingAndUnloadOfNothingDoesNothing) {
  Open(Two());
  // Open has already asked for clip1, so both requests meet a load in flight and the count stays
  // at 1.
  Loader(1)->LoadVideoClip();
  Loader(1)->LoadVideoClip();
  EXPECT_EQ(assets->LoadCount("clip1"), 1);
  Obj("/Videos/V0")->SetActive(true);
  Loader(0)->UnloadAsset();
  EXPECT_FALSE(Loader(0)->flag);
  ASSERT_TRUE(RunUntil([&] { return Loader(1)->flag; }, 2));
  // The flag is now set and the clip is held, the other state in which a request has to be
  // ignored.
  Loader(1)->LoadVideoClip();
  EXPECT_EQ(assets->LoadCount("clip1"), 1);
}

TEST_F(Loaders, AFailedLoadIsRetriedByALaterRequest) {
  assets->clips["clip0"] = {300, 0.2, true};
  Open(Two());
  Obj("/Videos/V0")->SetActive(true);
  Loader(0)->LoadVideoClip();
  ASSERT_TRUE(RunUntil([&] { return Loader(0)->loadFailed(); }, 2));
  // A failure must leave the flag unset, or the later request would be taken for one about a held
  // clip and ignored.
  EXPECT_FALSE(Loader(0)->flag);
  EXPECT_TRUE(ErrorMentions("the clip \"clip0\" could not be loaded: package of clip0 is damaged"));
  assets->clips["clip0"].fails = false;
  Loader(0)->LoadVideoClip();
  ASSERT_TRUE(RunUntil([&] { return Player(0)->clip() != nullptr; }, 2));
  // Both attempts count, the failed one included.
  EXPECT_EQ(assets->LoadCount("clip0"), 2);
}

TEST_F(Loaders, AClipLeavesItsPlayerBeforeItIsFreedAndAnUnloadDuringALoadGivesItUp) {
  Open(Two());
  ASSERT_TRUE(RunUntil([&] { return Player(1)->isPlaying(); }, 3));
  Loader(1)->UnloadAsset();
  EXPECT_EQ(Player(1)->clip(), nullptr);
  // The fake counts clips freed while a player still shows them, which checks the order of the
  // unload and not just its result.
  EXPECT_EQ(assets->freedWhileShown, 0);

  Obj("/Videos/V0")->SetActive(true);
  Loader(0)->LoadVideoClip();
  // No frame runs between the request and the unload, so the load is still pending. The second
  // that follows gives a late completion time to put the clip on the player if it had not been
  // given up.
  Loader(0)->UnloadAsset();
  rt.RunSeconds(1);
  EXPECT_EQ(Player(0)->clip(), nullptr);
  EXPECT_FALSE(Loader(0)->flag);
}

TEST_F(Loaders, A360VideoPlaysItsSoundThroughTheSceneAudioSource) {
  Open(Two());
  auto& speaker = rt.activeScene()->CreateRoot("Speaker");
  auto& source = speaker.AddComponent<engine::AudioSource>();
  Loader(1)->has360Audio = true;
  Loader(1)->audioSource = &source;
  Loader(2)->has360Audio = false;
  Obj("/Videos/V2")->SetActive(true);
  Loader(1)->LoadVideoClip();
  Loader(2)->LoadVideoClip();
  // The routes are read only once both clips have arrived, so each player is judged with its clip
  // in place.
  ASSERT_TRUE(RunUntil([&] { return Player(1)->clip() && Player(2)->clip(); }, 2));
  EXPECT_EQ(Player(1)->audioRoute(), "/Speaker");
  EXPECT_EQ(Player(2)->audioRoute(), "direct");
}

TEST_F(Loaders, APictureAndASoundLoadWhenTheirObjectFirstRunsAndLeaveBeforeTheyAreFreed) {
  Open(Two());
  auto sprite = std::make_shared<engine::Sprite>();
  auto sound = std::make_shared<engine::AudioClip>("card.ogg", 3);
  // The weak pointer watches the sprite without owning it. Together with the resets below, this
  // lets the last check show that destroying the card released the picture.
  std::weak_ptr<engine::Sprite> spriteAlive = sprite;
  assets->others["card_picture"] = sprite;
  assets->others["card_sound"] = sound;
  auto& card = rt.activeScene()->CreateRoot("Card");
  auto& image = card.AddComponent<engine::Image>();
  card.AddComponent<ImageLoadFromBundle>().imageSpriteRef.key = "card_picture";
  auto& source = card.AddComponent<engine::AudioSource>();
  // The source starts with another clip, so finding card.ogg later proves a replacement. The
  // placeholder is a local passed by pointer and has to outlive the card.
  engine::AudioClip placeholder("silence.ogg", 1);
  source.SetClip(&placeholder);
  card.AddComponent<AudioLoadFromBundle>().imageSpriteRef.key = "card_sound";
  sprite.reset();
  sound.reset();
  rt.RunSeconds(1);
  EXPECT_NE(image.sprite(), nullptr);
  EXPECT_EQ(source.clip()->File(), "card.ogg");
  engine::Destroy(card);
  rt.RunFrames(1);
  EXPECT_TRUE(spriteAlive.expired());
}

TEST_F(Loaders, WhatALoadIsForMayGoFirst) {
  {
    SCOPED_TRACE("the player of a clip in flight");
    Open(Two());
    Obj("/Videos/V0")->SetActive(true);
    // Only the player component is destroyed, so this pointer stays valid while Loader(0) could no
    // longer find it.
    auto* loader = Loader(0);
    loader->LoadVideoClip();
    engine::Destroy(*Player(0));
    rt.RunSeconds(1);
    // Nothing can show it: it is not kept.
    EXPECT_FALSE(loader->flag);
    EXPECT_FALSE(loader->isLoading());
    EXPECT_FALSE(loader->asyncOperationHandle.IsValid());
  }
  {
    SCOPED_TRACE("the controller while the first video loads");
    assets->clips["clip1"] = {300, 2.0};
    Open(Two());
    ASSERT_TRUE(Shown("/Canvas/Loading"));
    engine::Destroy(*mc);
    // Three seconds outlast the slow load, which has to complete without the controller that was
    // waiting for it.
    rt.RunSeconds(3);
    EXPECT_TRUE(Loader(1)->flag);
  }
  {
    SCOPED_TRACE("the image of a picture in flight");
    auto sprite = std::make_shared<engine::Sprite>();
    std::weak_ptr<engine::Sprite> spriteAlive = sprite;
    assets->others["card_picture"] = std::move(sprite);
    auto& card = rt.activeScene()->CreateRoot("Card");
    auto& image = card.AddComponent<engine::Image>();
    card.AddComponent<ImageLoadFromBundle>().imageSpriteRef.key = "card_picture";
    rt.Step();  // first run: the load is asked for
    // The image goes but its loader stays on the card, so the picture arrives with nothing to show
    // it. Destroying the card afterwards must still release it.
    engine::Destroy(image);
    rt.RunSeconds(0.5);
    engine::Destroy(card);
    rt.Step();
    EXPECT_TRUE(spriteAlive.expired());
  }
}

}  // namespace
}  // namespace playback_test
