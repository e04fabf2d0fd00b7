// InstallerWindow as data: the window, its three pages and every control,
// listed parents first and, among siblings, from the top of the stacking
// order down; then the event bindings.
#include "app/window/installer_window.h"

#include <iterator>

#include "app/handlers.h"
#include "app/window/form_definition.h"
#include "platform/resources.h"

namespace {

// Page 1 is listed before the other two pages and so lies on top of them. The three start at 0, 0,
// and the window is 250 by 400, exactly the size of page 1, which therefore covers the others. The
// pages' children name these ids as parentId; a parentId that matches no earlier entry makes
// BuildForm fail.
constexpr uint32_t kPage1Id = 0x1601001C;          // 图片框1_背景
constexpr uint32_t kPage2Id = 0x16010031;          // 图片框2_背景
constexpr uint32_t kPage3Id = 0x16010037;          // 图片框3_背景
// A child of page 2 that is itself a parent, so its entry stands between the page and the box
// inside it. The one-pixel frame leaves 22 of its 24 pixels of height; the inner box takes 18 from
// y = 2 and leaves 2 below. That box starts with width 0.
constexpr uint32_t kProgressFrameId = 0x16010035;  // 图片框_进度框

// Rgb puts red in the low byte: 22, 131, 196 become 0x00C48316. The plain labels on page 1 name
// this colour as their background too, so a change here keeps them matched to the page.
constexpr uint32_t kPage1Colour = Rgb(22, 131, 196);
constexpr uint32_t kLightBlue = Rgb(117, 184, 238);
constexpr uint32_t kWhite = Rgb(255, 255, 255);
constexpr uint32_t kYellow = Rgb(255, 255, 0);

// isDefault has to be cleared, since FontSpec starts with it set, which means the toolkit's
// default font. The negative height asks for characters 12 units high, without internal leading;
// 700 is bold.
constexpr FontSpec kFontA{.isDefault = false, .height = -12, .weight = 700, .underline = false};
constexpr FontSpec kFontB{.isDefault = false, .height = -12, .weight = 400, .underline = true};

// One control per entry: identity, parent and place first, then the settings
// that differ from a ControlDefinition's defaults.
// clang-format off
const ControlDefinition kControls[] = {
    // The window's own children.
    {.id = 0x1601006E, .name = "图片框1", .kind = ControlKind::PictureBox,
     .parentId = kInstallerWindowId, .x = 8, .y = 8, .width = 24, .height = 24, .visible = false,
     .pictures = {RES_BRAND_ICON}, .display = DisplayMode::Stretched},
    {.id = 0x1601003F, .name = "时钟4", .kind = ControlKind::Timer,
     .parentId = kInstallerWindowId, .x = 72, .y = 32, .width = 26, .height = 26, .visible = false},
    {.id = 0x16010018, .name = "时钟3", .kind = ControlKind::Timer,
     .parentId = kInstallerWindowId, .x = 48, .y = 32, .width = 26, .height = 26, .visible = false},
    {.id = 0x1601000B, .name = "时钟2", .kind = ControlKind::Timer,
     .parentId = kInstallerWindowId, .x = 24, .y = 32, .width = 26, .height = 26, .visible = false},
    {.id = 0x16010003, .name = "时钟1", .kind = ControlKind::Timer,
     .parentId = kInstallerWindowId, .x = 0, .y = 32, .width = 26, .height = 26, .visible = false},
    {.id = kPage1Id, .name = "图片框1_背景", .kind = ControlKind::PictureBox,
     .parentId = kInstallerWindowId, .x = 0, .y = 0, .width = 250, .height = 400,
     .backColour = kPage1Colour, .frame = true, .display = DisplayMode::Centred},
    {.id = kPage2Id, .name = "图片框2_背景", .kind = ControlKind::PictureBox,
     .parentId = kInstallerWindowId, .x = 0, .y = 0, .width = 600, .height = 400,
     .backColour = kLightBlue, .frame = true, .display = DisplayMode::Centred},
    {.id = kPage3Id, .name = "图片框3_背景", .kind = ControlKind::PictureBox,
     .parentId = kInstallerWindowId, .x = 0, .y = 0, .width = 600, .height = 400,
     .backColour = kLightBlue, .frame = true, .display = DisplayMode::Centred},

    // Page 1, the only one ever seen.
    {.id = kLogLabelId, .name = "标签_日志", .kind = ControlKind::Label,
     .parentId = kPage1Id, .x = 79, .y = 344, .width = 160, .height = 24,
     .backColour = kPage1Colour, .textColour = kWhite, .caption = ""},
    {.id = kCloseMarkId, .name = "透明标签4", .kind = ControlKind::TransparentLabel,
     .parentId = kPage1Id, .x = 230, .y = 14, .width = 12, .height = 12,
     .textColour = kWhite, .caption = "×", .pointer = Pointer::Hand},
    {.id = kProgressBarId, .name = "进度条1", .kind = ControlKind::ProgressBar,
     .parentId = kPage1Id, .x = 21, .y = 327, .width = 205, .height = 8, .visible = false,
     .progressMinimum = 0, .progressMaximum = 100, .progressPosition = 0,
     .progressSmooth = true, .thinSunkenEdge = true},
    {.id = kInstallButtonId, .name = "图形按钮1", .kind = ControlKind::PictureButton,
     .parentId = kPage1Id, .x = 14, .y = 255, .width = 220, .height = 80,
     .pictures = {RES_INSTALL_PICTURE, RES_INSTALL_HOT_PICTURE}},
    {.id = 0x1601002D, .name = "标签1", .kind = ControlKind::Label,
     .parentId = kPage1Id, .x = 7, .y = 344, .width = 56, .height = 24,
     .backColour = kPage1Colour, .textColour = kWhite, .caption = "安装目录："},
    {.id = 0x16010028, .name = "透明标签1", .kind = ControlKind::TransparentLabel,
     .parentId = kPage1Id, .x = 7, .y = 8, .width = 68, .height = 24,
     .textColour = kYellow, .caption = "安装程序", .font = kFontA},
    {.id = kLogoBoxId, .name = "图片框_Logo", .kind = ControlKind::PictureBox,
     .parentId = kPage1Id, .x = 12, .y = 36, .width = 211, .height = 211,
     .backColour = kButtonFaceColour, .pictures = {RES_LOGO_PICTURE},
     .display = DisplayMode::Stretched},
    {.id = kFolderLabelId, .name = "标签_安装目录", .kind = ControlKind::Label,
     .parentId = kPage1Id, .x = 7, .y = 367, .width = 232, .height = 25,
     .backColour = kPage1Colour, .textColour = kWhite, .caption = "D:\\BrivonaLarch",
     .font = kFontB, .pointer = Pointer::Hand},

    // Inside the logo: the ZIP control, a hidden host of the extraction.
    {.id = kZipControlId, .name = "ZIP压缩1", .kind = ControlKind::ZipControl,
     .parentId = kLogoBoxId, .x = 8, .y = 40, .width = 27, .height = 27, .visible = false},

    // Page 2, never seen.
    {.id = kProgressFrameId, .name = "图片框_进度框", .kind = ControlKind::PictureBox,
     .parentId = kPage2Id, .x = 0, .y = 335, .width = 600, .height = 24,
     .backColour = kLightBlue, .frame = true},
    {.id = kHiddenCloseButtonId, .name = "图形按钮10", .kind = ControlKind::PictureButton,
     .parentId = kPage2Id, .x = 563, .y = 0, .width = 27, .height = 22,
     .pictures = {RES_CLOSE_PICTURE, RES_CLOSE_HOT_PICTURE, RES_CLOSE_PRESSED_PICTURE}},
    {.id = 0x16010033, .name = "图片框_AD", .kind = ControlKind::PictureBox,
     .parentId = kPage2Id, .x = 0, .y = 23, .width = 600, .height = 300,
     .backColour = kLightBlue, .display = DisplayMode::Centred},
    {.id = 0x16010032, .name = "透明标签2", .kind = ControlKind::TransparentLabel,
     .parentId = kPage2Id, .x = 0, .y = 0, .width = 250, .height = 24,
     .textColour = kWhite, .caption = " Zephlin 5_正在安装..."},
    {.id = 0x16010036, .name = "图片框_进度", .kind = ControlKind::PictureBox,
     .parentId = kProgressFrameId, .x = -2, .y = 2, .width = 0, .height = 18,
     .backColour = kWhite},

    // Page 3, never seen.
    {.id = 0x1601003B, .name = "图形按钮3", .kind = ControlKind::PictureButton,
     .parentId = kPage3Id, .x = 192, .y = 288, .width = 220, .height = 80,
     .pictures = {RES_FINISHED_PICTURE}},
    {.id = 0x16010039, .name = "图片框_Logo2", .kind = ControlKind::PictureBox,
     .parentId = kPage3Id, .x = 174, .y = 24, .width = 250, .height = 255,
     .pictures = {RES_LOGO2_PICTURE}, .display = DisplayMode::Natural},
    {.id = 0x16010038, .name = "透明标签3", .kind = ControlKind::TransparentLabel,
     .parentId = kPage3Id, .x = 0, .y = 0, .width = 250, .height = 24,
     .textColour = kWhite, .caption = " Zephlin 5_安装完成！"},
};
// clang-format on

int32_t Arg(const int32_t* args, int32_t count, int32_t index) {
  // A missing argument reads as 0, so an event raised with fewer values than the handler takes
  // does not read past those given: with count 1, index 2 gives 0. Just the upper bound is tested;
  // the adapters below pass 0 to 2.
  return index < count ? args[index] : 0;
}

// Adapters from the toolkit's argument list to the handlers' signatures. None
// of the installer's handlers returns a value.
bool CallCreated(const int32_t*, int32_t, int32_t*) {
  OnInstallerWindowCreated();
  // False makes RaiseControlEvent leave the notice's return value unset; it still reports the
  // event as handled.
  return false;
}
bool CallFolderPressed(const int32_t* args, int32_t count, int32_t*) {
  // PreTranslateMessage supplies these: x and y inside the label, then the keys as 1 Shift, 2 Ctrl
  // and 4 Alt added up, so Shift with Alt is 5. It raises the event before the label gets the
  // mouse message.
  OnInstallFolderPressed(Arg(args, count, 0), Arg(args, count, 1), Arg(args, count, 2));
  return false;
}
bool CallInstallClicked(const int32_t*, int32_t, int32_t*) {
  OnInstallButtonClicked();
  return false;
}
// Runs on the thread that raises the progress, since RaiseControlEvent calls straight through; the
// handler must not assume the window thread. Arguments after the first are dropped.
bool CallExtractProgress(const int32_t* args, int32_t count, int32_t*) {
  OnExtractProgress(Arg(args, count, 0));
  return false;
}
bool CallCloseMarkReleased(const int32_t* args, int32_t count, int32_t*) {
  OnCloseMarkReleased(Arg(args, count, 0), Arg(args, count, 1), Arg(args, count, 2));
  return false;
}
// The button sits on page 2 at x = 563, outside the 250 pixels of the window, so the mouse cannot
// reach it.
bool CallHiddenCloseClicked(const int32_t*, int32_t, int32_t*) {
  OnHiddenCloseClicked();
  return false;
}

// FindBinding takes the first row that matches both id and event, so a second row for the same
// pair would never run. A press on the close mark, event 3, finds nothing here, as just its
// release, event 4, is bound. The false on the progress row makes EventMayAnswer say no for it.
const EventBinding kEvents[] = {
    {kInstallerWindowId, kEventCreated, CallCreated},
    {kFolderLabelId, kEventLeftButtonDown, CallFolderPressed},
    {kInstallButtonId, kEventClicked, CallInstallClicked},
    {kZipControlId, kEventExtractProgress, CallExtractProgress, false},
    {kCloseMarkId, kEventLeftButtonUp, CallCloseMarkReleased},
    {kHiddenCloseButtonId, kEventClicked, CallHiddenCloseClicked},
};

// Because centredOnScreen is true, x and y are not used. The counts come from the tables, so a new
// row needs no change here.
const FormDefinition kInstallerWindow{
    .formId = kInstallerFormId,
    .window = {.id = kInstallerWindowId,
               .name = "InstallerWindow",
               .text = "BrivonaLarch - 安装程序",
               .x = 50,
               .y = 50,
               .centredOnScreen = true,
               .width = 250,
               .height = 400,
               .backColour = kLightBlue},
    .controls = kControls,
    .controlCount = std::size(kControls),
    .events = kEvents,
    .eventCount = std::size(kEvents),
};

}  // namespace

// Hands out a reference to constant data with static lifetime. The registry and the controls'
// records keep pointers into it, so a temporary copy must not be passed to BuildForm in its place.
const FormDefinition& InstallerWindowDefinition() { return kInstallerWindow; }
