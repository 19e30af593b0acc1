/*
 * Turns the icon value a page sends into what the platform can draw, in two steps. parse_icon()
 * works on the JSON alone: a standard name becomes a theme icon name, and other values must read
 * as an image argument. to_menu_icon() comes later and needs a resource table, because image
 * arguments are resolved against it; named icons pass straight through, while images go by way of
 * to_platform_image(), which checks their size against their data. A malformed value therefore
 * fails in the first step, a wrong image size only in the second.
 */
#include "commands/menu/icon.hpp"

#include <cstdint>
#include <utility>

#include "commands/menu/model.hpp"

namespace korvandel::commands::menu {
namespace {

// The standard icon names and the freedesktop theme icons that stand for them.
constexpr std::pair<std::string_view, std::string_view> standard_icons[] = {
    {"Add", "list-add"},
    {"Advanced", "preferences-other"},
    {"Bluetooth", "bluetooth"},
    {"Bookmarks", "user-bookmarks"},
    {"Caution", "dialog-warning"},
    {"ColorPanel", "applications-graphics"},
    {"ColumnView", "view-column"},
    {"Computer", "computer"},
    {"EnterFullScreen", "view-fullscreen"},
    {"Everyone", "system-users"},
    {"ExitFullScreen", "view-restore"},
    {"FlowView", "view-paged"},
    {"Folder", "folder"},
    {"FolderBurnable", "media-optical"},
    {"FolderSmart", "folder-saved-search"},
    {"FollowLinkFreestanding", "go-jump"},
    {"FontPanel", "preferences-desktop-font"},
    {"GoLeft", "go-previous"},
    {"GoRight", "go-next"},
    {"Home", "user-home"},
    {"IChatTheater", "video-display"},
    {"IconView", "view-grid"},
    {"Info", "dialog-information"},
    {"InvalidDataFreestanding", "dialog-error"},
    {"LeftFacingTriangle", "pan-start"},
    {"ListView", "view-list"},
    {"LockLocked", "changes-prevent"},
    {"LockUnlocked", "changes-allow"},
    {"MenuMixedState", "list-remove"},
    {"MenuOnState", "object-select"},
    {"MobileMe", "folder-remote"},
    {"MultipleDocuments", "edit-copy"},
    {"Network", "network-workgroup"},
    {"Path", "folder-open"},
    {"PreferencesGeneral", "preferences-system"},
    {"QuickLook", "document-print-preview"},
    {"RefreshFreestanding", "view-refresh"},
    {"Refresh", "view-refresh"},
    {"Remove", "list-remove"},
    {"RevealFreestanding", "system-search"},
    {"RightFacingTriangle", "pan-end"},
    {"Share", "emblem-shared"},
    {"Slideshow", "x-office-presentation"},
    {"SmartBadge", "emblem-default"},
    {"StatusAvailable", "user-available"},
    {"StatusNone", "user-offline"},
    {"StatusPartiallyAvailable", "user-away"},
    {"StatusUnavailable", "user-busy"},
    {"StopProgressFreestanding", "process-stop"},
    {"StopProgress", "process-stop"},
    {"TrashEmpty", "user-trash"},
    {"TrashFull", "user-trash-full"},
    {"User", "avatar-default"},
    {"UserAccounts", "system-users"},
    {"UserGroup", "system-users"},
    {"UserGuest", "avatar-default"},
};
// Adding or dropping a name in the table stops the build until this count is changed with it.
static_assert(std::size(standard_icons) == 56);

// Whether the data holds exactly width x height pixels.
bool pixels_fit(const image::image& img) {
  const std::uint64_t count = img.rgba.size();
  // The zero test must come first, since the checks below divide by the width.
  if (img.width == 0 || img.height == 0 || count % 4 != 0) return false;
  const std::uint64_t pixels = count / 4;
  // Dividing avoids width * height, which could overflow for huge sizes. The remainder matters
  // too: 28 bytes are 7 pixels, and for a 2 x 3 image 7 / 2 gives 3, so only 7 % 2 = 1 rejects it.
  return pixels % img.width == 0 && pixels / img.width == img.height;
}

}  // namespace

result<platform::rgba_image> to_platform_image(const image::argument& argument,
                                               const korvandel::app::resource_table& table) {
  auto found = image::to_image(argument, table);
  if (!found) return forward_error(found);
  if (!pixels_fit(**found)) return unexpected(menu_error("the image's size does not match its pixels"));
  return platform::rgba_image{(*found)->width, (*found)->height, (*found)->rgba};
}

// Names match exactly, case included: "Folder" gives "folder", but "folder" gives an empty view.
// The answered view points into the constant table, so it stays valid after the call.
std::string_view theme_icon_name(std::string_view name) {
  for (const auto& [standard, theme] : standard_icons) {
    if (standard == name) return theme;
  }
  return {};
}

result<icon_value> parse_icon(const nlohmann::json& value) {
  if (value.is_string()) {
    auto theme = theme_icon_name(value.get_ref<const std::string&>());
    if (!theme.empty()) return icon_value(named_icon{std::string(theme)});
  }
  // A string that is no standard name also gets here, so it can still be read as an image
  // argument. The image parser's own error is dropped for the fixed message below.
  auto image = image::parse_argument(value);
  if (!image) return fail("data did not match any variant of untagged enum Icon");
  return icon_value(std::move(*image));
}

result<platform::menu_icon> to_menu_icon(const icon_value& icon, const korvandel::app::resource_table& table) {
  platform::menu_icon shown;
  if (const auto* named = std::get_if<named_icon>(&icon)) {
    shown.name = named->theme_name;
    return shown;
  }
  auto pixels = to_platform_image(std::get<image::argument>(icon), table);
  if (!pixels) return forward_error(pixels);
  shown.image = std::move(*pixels);
  return shown;
}

}  // namespace korvandel::commands::menu
