#pragma once
// Media: video and audio clips, text assets, the video player and the audio source. Headless
// players advance with the runtime's clock (see platform/media/video_player.h). The Sprite asset
// lives with the widgets (platform/widgets.h).
#include "platform/media/audio_source.h"
#include "platform/media/clips.h"
#include "platform/media/video_player.h"
