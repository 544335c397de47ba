/*
 * Reads and writes the application user model ID of a shell link through COM. open_shortcut fills
 * a Shortcut of owning pointers: the link, its loaded file and its property store. read_id takes
 * the ID from that store, and stamp_shortcut_app_id checks the link's target before it writes,
 * commits and saves. The public calls need COM on the calling thread.
 */
#include "features/notifications/shortcut_app_id_win.hpp"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <propidl.h>
#include <propsys.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <system_error>

#include "os/hresult_win.hpp"
#include "os/wide_win.hpp"

namespace mvn::notifications {

namespace {

// PKEY_AppUserModel_ID.
constexpr PROPERTYKEY app_user_model_id_key{{0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};

// Holds one COM reference and releases it on destruction; copying is deleted, so the reference is
// never released twice.
template <class T>
struct Owned {
    T* p = nullptr;
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() {
        if (p) p->Release();
    }
    T* operator->() const { return p; }
    // Exposes the slot as the out parameter of CoCreateInstance or QueryInterface, which write an
    // already-referenced pointer into it.
    void** out() { return reinterpret_cast<void**>(&p); }
};

std::string failed(const std::filesystem::path& shortcut, const char* step, HRESULT hr) {
    return os::narrow(shortcut.wstring()) + ": " + step + ": " + os::hresult_text(hr);
}

struct Shortcut {
    Owned<IShellLinkW> link;
    Owned<IPersistFile> file;
    Owned<IPropertyStore> properties;
};

std::expected<void, std::string> open_shortcut(const std::filesystem::path& path, DWORD mode, Shortcut& shortcut) {
    if (const HRESULT hr = CoCreateInstance(__uuidof(ShellLink), nullptr, CLSCTX_INPROC_SERVER, __uuidof(IShellLinkW),
                                            shortcut.link.out());
        FAILED(hr))
        return std::unexpected(failed(path, "ShellLink", hr));
    if (const HRESULT hr = shortcut.link->QueryInterface(__uuidof(IPersistFile), shortcut.file.out()); FAILED(hr))
        return std::unexpected(failed(path, "IPersistFile", hr));
    if (const HRESULT hr = shortcut.file->Load(path.c_str(), mode); FAILED(hr))
        return std::unexpected(failed(path, "IPersistFile::Load", hr));
    if (const HRESULT hr = shortcut.link->QueryInterface(__uuidof(IPropertyStore), shortcut.properties.out()); FAILED(hr))
        return std::unexpected(failed(path, "IPropertyStore", hr));
    return {};
}

std::expected<std::optional<std::string>, std::string> read_id(const std::filesystem::path& path, Shortcut& shortcut) {
    // PropVariantInit leaves the value empty, so the PropVariantClear below is valid whatever
    // GetValue stored.
    PROPVARIANT value;
    PropVariantInit(&value);
    if (const HRESULT hr = shortcut.properties->GetValue(app_user_model_id_key, &value); FAILED(hr))
        return std::unexpected(failed(path, "IPropertyStore::GetValue", hr));
    std::optional<std::string> id;
    // Only a non-null wide string counts as an ID; an empty value or any other type yields none.
    if (value.vt == VT_LPWSTR && value.pwszVal) id = os::narrow(value.pwszVal);
    PropVariantClear(&value);
    return id;
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    if (std::filesystem::equivalent(a, b, error)) return true;
    // When equivalent fails, for instance because a path does not exist, falls back to a
    // case-insensitive ordinal comparison, so C:\App\x.exe and c:\app\X.EXE match.
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

std::expected<std::filesystem::path, std::string> start_menu_shortcut(std::string_view product_name) {
    PWSTR folder = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_Programs, 0, nullptr, &folder);
    if (FAILED(hr) || !folder) {
        // The folder string is freed on failure too; freeing a null pointer does nothing.
        CoTaskMemFree(folder);
        return std::unexpected("the Start menu's programs folder is unknown: " + os::hresult_text(hr));
    }
    std::filesystem::path dir(folder);
    CoTaskMemFree(folder);
    // A product name of Notes yields <programs folder>\Notes.lnk.
    return dir / (os::widen(product_name) + L".lnk");
}

std::expected<std::optional<std::string>, std::string> shortcut_app_id(const std::filesystem::path& path) {
    Shortcut shortcut;
    if (auto opened = open_shortcut(path, STGM_READ, shortcut); !opened) return std::unexpected(opened.error());
    return read_id(path, shortcut);
}

std::expected<bool, std::string> stamp_shortcut_app_id(const std::filesystem::path& path,
                                                       const std::filesystem::path& program, std::string_view app_id) {
    std::error_code error;
    // A missing shortcut gives a plain false rather than an error; the error_code overload keeps
    // the check from throwing.
    if (!std::filesystem::is_regular_file(path, error)) return false;
    Shortcut shortcut;
    if (auto opened = open_shortcut(path, STGM_READWRITE, shortcut); !opened) return std::unexpected(opened.error());

    wchar_t target[MAX_PATH * 4] = L"";
    // A shortcut whose target cannot be read, or which names another program, is left untouched.
    if (FAILED(shortcut.link->GetPath(target, static_cast<int>(std::size(target)), nullptr, SLGP_RAWPATH)) ||
        !same_file(target, program))
        return false;

    auto held = read_id(path, shortcut);
    if (!held) return std::unexpected(held.error());
    // An absent ID compares unequal to app_id, so a shortcut without one is written.
    if (*held == app_id) return false;

    const std::wstring wide = os::widen(app_id);
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_LPWSTR;
    // The string comes from CoTaskMemAlloc because PropVariantClear frees pwszVal with the COM
    // allocator; the extra element holds the terminator.
    value.pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
    if (!value.pwszVal) return std::unexpected(failed(path, "CoTaskMemAlloc", E_OUTOFMEMORY));
    wcscpy(value.pwszVal, wide.c_str());
    const HRESULT set = shortcut.properties->SetValue(app_user_model_id_key, value);
    PropVariantClear(&value);
    if (FAILED(set)) return std::unexpected(failed(path, "IPropertyStore::SetValue", set));
    // Commit, followed by Save with a null name, writes the change back to the file the link was
    // loaded from.
    if (const HRESULT hr = shortcut.properties->Commit(); FAILED(hr))
        return std::unexpected(failed(path, "IPropertyStore::Commit", hr));
    if (const HRESULT hr = shortcut.file->Save(nullptr, TRUE); FAILED(hr))
        return std::unexpected(failed(path, "IPersistFile::Save", hr));
    return true;
}

}  // namespace mvn::notifications
