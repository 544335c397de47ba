// The unread count over the taskbar button under Wine: the overlay given only once the taskbar
// has made the button, given again to every new button (Explorer restarted) and at each DPI's
// size, cleared with a null icon; the icon the taskbar gets holds exactly the drawn pixels.
// With MVN_ARTIFACTS_DIR set, the drawn overlays are also written to taskbar-overlay.png there,
// over the program's icon on a dark taskbar as Windows lays them, at 100 % and 200 %.
#include <windows.h>
#include <shobjidl.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "features/badge/badge_overlay.hpp"
#include "os/wide_win.hpp"
#include "webshell/context_data.hpp"
#include "webshell/win/taskbar_overlay_win.hpp"

namespace {

using mvn::webshell::Result;
using mvn::webshell::TaskbarOverlay;
using mvn::webshell::win::Com;
using mvn::webshell::win::TaskbarOverlayKeeper;

// A 32-bit icon's pixels as straight RGBA, rows from the top; its side in size.
std::vector<std::uint8_t> icon_pixels(HICON icon, int& size) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return {};
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    size = bitmap.bmWidth;
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof header.bmiHeader;
    header.bmiHeader.biWidth = bitmap.bmWidth;
    header.bmiHeader.biHeight = -bitmap.bmHeight;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> pixels(std::size_t(bitmap.bmWidth) * bitmap.bmHeight * 4);
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, info.hbmColor, 0, bitmap.bmHeight, pixels.data(), &header, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    for (std::size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
    return pixels;
}

struct OverlayCall {
    HWND hwnd;
    int size;  // 0: no icon
    std::vector<std::uint8_t> pixels;
    std::optional<std::string> description;
};

// The taskbar as the keeper sees it: records every overlay it is given; can refuse them.
class FakeTaskbar final : public ITaskbarList3 {
public:
    explicit FakeTaskbar(std::vector<OverlayCall>& calls, HRESULT answer) : calls_(calls), answer_(answer) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(ITaskbarList3))) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (!left) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE HrInit() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetProgressValue(HWND, ULONGLONG, ULONGLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetProgressState(HWND, TBPFLAG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND hwnd, HICON icon, LPCWSTR description) override {
        OverlayCall call{hwnd, 0, {}, std::nullopt};
        if (icon) call.pixels = icon_pixels(icon, call.size);
        if (description) call.description = mvn::os::narrow(description);
        calls_.push_back(std::move(call));
        return answer_;
    }
    HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override { return E_NOTIMPL; }

private:
    std::vector<OverlayCall>& calls_;
    HRESULT answer_;
    ULONG references_ = 1;
};

struct Taskbar {
    std::vector<OverlayCall> calls;
    int connections = 0;
    HRESULT answer = S_OK;
    std::optional<std::string> unreachable;
    TaskbarOverlayKeeper::Connect connect() {
        return [this]() -> Result<Com<ITaskbarList3>> {
            if (unreachable) return std::unexpected(*unreachable);
            ++connections;
            Com<ITaskbarList3> taskbar;
            *taskbar.put() = new FakeTaskbar(calls, answer);
            return taskbar;
        };
    }
};

TaskbarOverlay overlay(int count) {
    return {[count](int size) { return mvn::badge::draw_overlay(count, size); }, mvn::badge::overlay_description(count)};
}

// A plain top-level window of a class of the test's own, as the taskbar would give a button.
struct Window {
    Window() {
        WNDCLASSW plain{};
        plain.lpfnWndProc = DefWindowProcW;
        plain.hInstance = GetModuleHandleW(nullptr);
        plain.lpszClassName = L"MurmelvaneOverlayTest";
        RegisterClassW(&plain);
        hwnd = CreateWindowExW(0, plain.lpszClassName, L"overlay test", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                               nullptr, plain.hInstance, nullptr);
    }
    ~Window() { DestroyWindow(hwnd); }
    HWND hwnd = nullptr;
};

TEST(TaskbarOverlayWin, GivenWithTheButtonAgainToEveryNewButtonAndAtEachScale) {
    Window window;
    ASSERT_TRUE(window.hwnd);
    Taskbar taskbar;
    TaskbarOverlayKeeper keeper(window.hwnd, taskbar.connect());
    auto expect_call = [&](std::size_t index, int count, int size) {
        ASSERT_GT(taskbar.calls.size(), index);
        const auto& call = taskbar.calls[index];
        EXPECT_EQ(call.hwnd, window.hwnd);
        EXPECT_EQ(call.size, size) << "call " << index;
        EXPECT_EQ(call.pixels, mvn::badge::draw_overlay(count, size)) << "call " << index;
        EXPECT_EQ(call.description, std::to_string(count) + " 条未读消息");
    };

    // Before the taskbar has made the button: remembered, not given.
    ASSERT_TRUE(keeper.set(overlay(5), 96));
    EXPECT_TRUE(taskbar.calls.empty());
    EXPECT_EQ(taskbar.connections, 0);

    ASSERT_TRUE(keeper.button_created(96));
    ASSERT_EQ(taskbar.calls.size(), 1u);
    expect_call(0, 5, 16);

    ASSERT_TRUE(keeper.set(overlay(120), 96));  // "99+" on the disc, the full count said
    expect_call(1, 120, 16);
    ASSERT_TRUE(keeper.dpi_changed(192));
    expect_call(2, 120, 32);
    ASSERT_TRUE(keeper.dpi_changed(144));
    expect_call(3, 120, 24);
    EXPECT_EQ(taskbar.connections, 1);

    // Explorer restarted (or the hidden window was shown again): a new button, a new taskbar.
    ASSERT_TRUE(keeper.button_created(120));
    expect_call(4, 120, 20);
    EXPECT_EQ(taskbar.connections, 2);

    // 0 clears it with a null icon, once; a new button then gets nothing.
    ASSERT_TRUE(keeper.set(std::nullopt, 96));
    ASSERT_EQ(taskbar.calls.size(), 6u);
    EXPECT_EQ(taskbar.calls[5].size, 0);
    EXPECT_EQ(taskbar.calls[5].description, std::nullopt);
    ASSERT_TRUE(keeper.button_created(96));
    ASSERT_TRUE(keeper.set(std::nullopt, 96));
    ASSERT_TRUE(keeper.dpi_changed(192));
    EXPECT_EQ(taskbar.calls.size(), 6u);
}

TEST(TaskbarOverlayWin, ATaskbarThatCannotBeReachedOrRefusesIsReportedAndAskedAnew) {
    Window window;
    Taskbar taskbar;
    TaskbarOverlayKeeper keeper(window.hwnd, taskbar.connect());
    ASSERT_TRUE(keeper.button_created(96));

    taskbar.unreachable = "the taskbar cannot be reached (HRESULT 0x80040154)";
    const auto unreachable = keeper.set(overlay(3), 96);
    ASSERT_FALSE(unreachable);
    EXPECT_EQ(unreachable.error(), *taskbar.unreachable);

    taskbar.unreachable.reset();
    taskbar.answer = E_FAIL;
    const auto refused = keeper.set(overlay(4), 96);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("the taskbar refused the overlay icon (HRESULT 0x80004005")) << refused.error();

    taskbar.answer = S_OK;
    ASSERT_TRUE(keeper.set(overlay(4), 96));
    EXPECT_EQ(taskbar.connections, 2);  // the refusing one was let go
    EXPECT_EQ(taskbar.calls.back().description, "4 条未读消息");
}

// --- the picture for people to look at ---------------------------------------------------------

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

void png_chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    put_u32(out, std::uint32_t(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put_u32(out, std::uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// Opaque RGB pixels (BGRA rows from the top, as a DIB section holds them) as a PNG file.
std::vector<std::uint8_t> png_file(const std::uint8_t* bgra, int width, int height) {
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = bgra + (std::size_t(y) * width + x) * 4;
            raw.insert(raw.end(), {p[2], p[1], p[0]});
        }
    }
    std::vector<std::uint8_t> packed(compressBound(uLong(raw.size())));
    uLongf packed_size = uLongf(packed.size());
    compress(packed.data(), &packed_size, raw.data(), uLong(raw.size()));
    packed.resize(packed_size);
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    put_u32(header, std::uint32_t(width));
    put_u32(header, std::uint32_t(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});
    png_chunk(out, "IHDR", header);
    png_chunk(out, "IDAT", packed);
    png_chunk(out, "IEND", {});
    return out;
}

TEST(TaskbarOverlayWin, PictureOfTheOverlaysWhenAskedFor) {
    const char* dir = std::getenv("MVN_ARTIFACTS_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "MVN_ARTIFACTS_DIR is not set";
    Window window;
    Taskbar taskbar;
    TaskbarOverlayKeeper keeper(window.hwnd, taskbar.connect());
    ASSERT_TRUE(keeper.button_created(96));
    const int counts[] = {1, 7, 42, 99, 100};
    const UINT dpis[] = {96, 192};
    // One row a scale: a taskbar button a count, the program's icon (24 px at 100 %) with the
    // overlay on its lower right corner, as the taskbar lays them.
    const int cell = 48, width = cell * 2 * int(std::size(counts)), height = cell * 2 * int(std::size(dpis));
    BITMAPINFO header{};
    header.bmiHeader = {sizeof header.bmiHeader, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateDIBSection(dc, &header, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(target);
    HGDIOBJ old = SelectObject(dc, target);
    RECT all{0, 0, width, height};
    HBRUSH dark = CreateSolidBrush(RGB(0x20, 0x20, 0x20));
    FillRect(dc, &all, dark);
    DeleteObject(dark);
    const auto& data = mvn::webshell::context_data();
    HICON app_icon = mvn::webshell::win::icon_from_image(
        {data.default_icon_rgba, data.default_icon_width, data.default_icon_height});
    for (std::size_t row = 0; row < std::size(dpis); ++row)
        for (std::size_t column = 0; column < std::size(counts); ++column) {
            ASSERT_TRUE(keeper.set(overlay(counts[column]), dpis[row]));
            const auto& call = taskbar.calls.back();
            const int scale = int(dpis[row] / 96), icon = 24 * scale;
            const int x = int(column) * cell * 2 + (cell * 2 - icon) / 2, y = int(row) * cell * 2 + (cell * 2 - icon) / 2;
            if (app_icon) DrawIconEx(dc, x, y, app_icon, icon, icon, 0, nullptr, DI_NORMAL);
            HICON drawn = mvn::webshell::win::icon_from_image(
                {call.pixels, std::uint32_t(call.size), std::uint32_t(call.size)});
            ASSERT_TRUE(drawn);
            DrawIconEx(dc, x + icon - call.size + 4 * scale, y + icon - call.size + 4 * scale, drawn, call.size,
                       call.size, 0, nullptr, DI_NORMAL);
            DestroyIcon(drawn);
        }
    GdiFlush();
    const auto file = png_file(static_cast<const std::uint8_t*>(bits), width, height);
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    if (app_icon) DestroyIcon(app_icon);
    std::filesystem::create_directories(dir);
    std::ofstream out(std::filesystem::path(dir) / "taskbar-overlay.png", std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    ASSERT_TRUE(out.good());
}

}  // namespace
