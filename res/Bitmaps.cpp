// The bitmaps and icons of the program, found by resource id. The image files in res/
// are compiled into the library by the build (cmake: quorvane_embed).
#include "platform/mfc/Resource.h"

std::span<const std::uint8_t> embedded_led_strip_bmp();

namespace {
constexpr UINT IDB_LED_STRIP_RESOURCE = 130; // res/led_strip.bmp, made by scripts/make_led_strip.py
} // namespace

std::span<const std::uint8_t> AfxFindBitmapResource(UINT id)
{
    switch (id) {
    case IDB_LED_STRIP_RESOURCE:
        return embedded_led_strip_bmp();
    default:
        return {};
    }
}
