#include "support/support.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

HINSTANCE SupportModule()
{
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

namespace {

LOGFONTA MessageLogFont()
{
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return metrics.lfMessageFont;
    LOGFONTA fallback{};
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof fallback, &fallback);
    return fallback;
}

HFONT MakeFont(int weight, int percent)
{
    LOGFONTA font = MessageLogFont();
    font.lfWeight = weight;
    font.lfHeight = font.lfHeight * percent / 100;
    return CreateFontIndirectA(&font);
}

}  // namespace

HFONT MessageFont()
{
    static HFONT font = MakeFont(FW_NORMAL, 100);
    return font;
}

HFONT BoldMessageFont()
{
    static HFONT font = MakeFont(FW_BOLD, 100);
    return font;
}

HFONT TitleFont()
{
    static HFONT font = MakeFont(FW_BOLD, 150);
    return font;
}
