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

// All sizes of one program's icon.
QIcon ProgramIcon(const QString& name);

}  // namespace velmora
