#pragma once
// Assets read out of a verified package file as the engine's asset types: scenes and texts as
// TextAsset, videos as VideoClip and audio as AudioClip (their bytes extracted to a file beside
// the package, for a decoder), pictures as Sprite.
#include <memory>
#include <string>
#include <typeinfo>

#include "platform/asset_delivery/package_format.h"
#include "platform/engine/object.h"

namespace engine {

// Whether an asset of type t can be loaded as want (Asset itself takes any).
bool AssetTypeFits(AssetType t, const std::type_info& want);
// The engine's name of want, for messages.
std::string AssetClassName(const std::type_info& want);

// Throws Error naming the package when its bytes cannot be read or extracted.
std::shared_ptr<Asset> ReadPackedAsset(const std::string& packagePath, const PackageIndex& index, const PackedAsset& a,
                                       const std::type_info& want);

}  // namespace engine
