// Icon resources: icon 128, the application icon, is res/quorvane.png (drawn by
// res/make_icon.py), embedded into the library at build time.
#include "platform/mfc/Resource.h"
#include "res/resource.h"

std::span<const std::uint8_t> embedded_quorvane_png();

std::span<const std::uint8_t> AfxFindIconResource(UINT id)
{
    if (id == IDR_MAINFRAME)
        return embedded_quorvane_png();
    return {};
}
