// Registers the icon resources of this static library; the linker would otherwise drop them.
#pragma once

namespace velmora {

void InitProfileIcons();

}  // namespace velmora
