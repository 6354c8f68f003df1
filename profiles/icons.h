// The programs' icons: one picture per size, 32 px being the designed one. The icon resources
// of this static library must be registered once; the linker would otherwise drop them.
#pragma once

#include <QIcon>
#include <QString>
#include <array>

namespace velmora {

// The sizes the hicolor theme and the window system ask for.
inline constexpr std::array<int, 7> kIconSizes = {16, 24, 32, 48, 64, 128, 256};

void InitProfileIcons();

// ":/icons/<name>/<size>.png"
QString ProgramIconFile(const QString& name, int size);

// The window and tray icon stops at 64 px (a 32 px design at scale 2): the window system is
// handed every size at start-up, and the larger ones cost start-up time and memory for nothing;
// menus and application grids take the larger pictures from the hicolor theme.
inline constexpr int kLargestWindowIconSize = 64;

// One program's icon in every size up to kLargestWindowIconSize.
QIcon ProgramIcon(const QString& name);

}  // namespace velmora
