/*
 * Turns a verified package's bytes into an installer file on disk. package_kind classifies the
 * bytes by their leading magic, make_temp_dir creates a fresh owner-only directory, and
 * prepare_installer either extracts a zip archive there and looks for the installer, or writes a
 * bare installer under a fixed name. Whenever a step after the directory's creation fails, the
 * directory is removed again.
 */
#include "features/updater/package.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <utility>

#include "features/updater/path_text.hpp"
#include "features/updater/zip_extract.hpp"

namespace mvn::updater {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

std::u8string lower_extension(const std::filesystem::path& path) {
    auto ext = path.extension().u8string();
    // ASCII-only lower-casing, so ".EXE" and ".Msi" match ".exe" and ".msi".
    std::ranges::transform(ext, ext.begin(), [](char8_t c) { return c >= 'A' && c <= 'Z' ? char8_t(c - 'A' + 'a') : c; });
    return ext;
}

// The first top-level .exe or .msi file of the extracted archive.
std::expected<std::pair<std::filesystem::path, InstallerKind>, std::string> find_installer(const std::filesystem::path& dir) {
    // `ec` records a listing failure, which stops the loop and is reported after it.
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const auto ext = lower_extension(it->path());
        std::error_code type_ec;
        // An entry whose type cannot be read counts as not a regular file and is skipped;
        // `type_ec` is not reported.
        if ((ext != u8".exe" && ext != u8".msi") || !it->is_regular_file(type_ec)) continue;
        return std::pair{it->path(), ext == u8".msi" ? InstallerKind::windows_installer : InstallerKind::program};
    }
    if (ec) return std::unexpected("cannot list " + path_text(dir) + ": " + ec.message());
    return std::unexpected("the archive holds no installer (.exe or .msi)");
}

std::expected<void, std::string> write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    // The stream is checked only after close, so a failed open, write or flush all end in the same
    // error.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return std::unexpected("cannot write the installer " + path_text(path));
    return {};
}

}  // namespace

std::expected<PackageKind, std::string> package_kind(std::span<const std::uint8_t> p) {
    // Four leading patterns are taken as a zip archive, checked before the other kinds.
    if (starts_with(p, {0x50, 0x4B, 0x03, 0x04}) || starts_with(p, {0x50, 0x4B, 0x05, 0x06}) ||
        starts_with(p, {0x50, 0x4B, 0x07, 0x08}) || starts_with(p, {0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04}))
        return PackageKind::zip;
    if (starts_with(p, {0x4D, 0x5A})) return PackageKind::program;
    if (starts_with(p, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) return PackageKind::windows_installer;
    return std::unexpected("invalid package format: neither a zip archive, an installer program nor a Windows Installer package");
}

std::expected<std::filesystem::path, std::string> make_temp_dir() {
    std::error_code ec;
    const auto base = std::filesystem::temp_directory_path(ec);
    if (ec) return std::unexpected("no temporary directory: " + ec.message());
    std::random_device random;
    // Up to 16 names are tried; a name that already exists just moves on to the next attempt.
    for (int attempt = 0; attempt < 16; ++attempt) {
        char name[40];
        // Two random 32-bit values as 8 hex digits each give a 16-digit suffix.
        std::snprintf(name, sizeof name, "murmelvane-update-%08x%08x", random(), random());
        const auto dir = base / name;
        // create_directory is atomic and reports an existing directory, so no other process
        // can hand us one it prepared.
        if (std::filesystem::create_directory(dir, ec)) {
            // owner_all alone leaves group and others with no access; if that cannot be set, the
            // new directory is removed rather than used.
            std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
            if (ec) {
                std::filesystem::remove(dir, ec);
                return std::unexpected("cannot restrict " + path_text(dir) + ": " + ec.message());
            }
            return dir;
        }
        // A real error, as opposed to an existing name, ends the attempts at once.
        if (ec) return std::unexpected("cannot create a directory in " + path_text(base) + ": " + ec.message());
    }
    return std::unexpected("cannot create a new directory in " + path_text(base));
}

std::expected<PreparedInstaller, std::string> prepare_installer(std::span<const std::uint8_t> package) {
    const auto kind = package_kind(package);
    if (!kind) return std::unexpected(kind.error());
    auto dir = make_temp_dir();
    if (!dir) return std::unexpected(dir.error());

    // The lambda gathers every step after the directory exists, so a single check below covers the
    // cleanup for all of them.
    auto prepared = [&]() -> std::expected<PreparedInstaller, std::string> {
        if (*kind == PackageKind::zip) {
            if (auto extracted = extract_zip(package, *dir); !extracted) return std::unexpected(extracted.error());
            auto found = find_installer(*dir);
            if (!found) return std::unexpected(found.error());
            return PreparedInstaller{*dir, found->first, found->second};
        }
        const bool msi = *kind == PackageKind::windows_installer;
        // A bare installer gets a fixed name whose extension matches its kind.
        const auto file = *dir / (msi ? "murmelvane-setup.msi" : "murmelvane-setup.exe");
        if (auto written = write_file(file, package); !written) return std::unexpected(written.error());
        return PreparedInstaller{*dir, file, msi ? InstallerKind::windows_installer : InstallerKind::program};
    }();
    if (!prepared) {
        std::error_code ec;
        // Removal errors are ignored; the message of the original failure is the one returned.
        std::filesystem::remove_all(*dir, ec);
    }
    return prepared;
}

}  // namespace mvn::updater
