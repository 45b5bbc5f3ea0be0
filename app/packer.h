#pragma once
// The content packer: builds packages, the catalog and its hash file from a content folder
// (formats in platform/asset_delivery/package_format.h).
//
// The folder holds manifest.json:
//   {"catalog": "01_main_catalog",                       // optional, this by default
//    "groups": [
//      {"name": "main", "labels": ["main"],              // one package per group
//       "files": [
//         "scenes/Main.scene.json",                       // address: the path itself
//         {"file": "media/intro.mp4", "address": "intro",
//          "frameCount": 300, "frameRate": 30},           // clip facts, else read by ffprobe
//         {"file": "captions", "labels": ["captions"]},   // a folder: every file under it
//         {"file": "cards/a.png", "type": "sprite"}]}]}   // type, else from the extension
// Types: "scene" (*.scene.json), "video" (mp4, webm, mkv, mov, m4v, ogv), "audio" (wav, ogg,
// mp3, opus, flac, m4a), "sprite" (png, jpg, jpeg, webp), "text" (anything else). Audio needs a
// length (given, read from a WAV header, or by ffprobe); sprites width and height (given, read
// from a PNG or JPEG header, or by ffprobe). A label's dependencies are the packages of its
// assets and of what their scenes refer to.
//
// Every scene passes the runtime's scene checks, and every asset a scene names must be an asset
// of the content. Bad input is refused with a message naming the file (engine::Error).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ward360::app {

struct PackOptions {
  std::string source;
  std::string output;  // created when missing; nothing in it is deleted
  // Reads clip and picture facts the manifest leaves out; an empty name skips it.
  std::string ffprobe = "ffprobe";
};

struct PackResult {
  std::vector<std::string> packages;  // file names in OUT, in group order
  std::string catalogPath, hashPath;
  std::vector<std::string> keys;  // the catalog's keys
  int64_t packageBytes = 0;
};

// Throws engine::Error naming the file at fault; progress gets one line per file (per tenth of
// the files for a large content) and one per file written.
PackResult PackContent(const PackOptions& options, const std::function<void(const std::string&)>& progress = {});

}  // namespace ward360::app
