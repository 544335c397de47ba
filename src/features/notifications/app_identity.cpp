/*
 * Builds and stores the pieces of the toast identity: the ID's registry values, the icon file's
 * bytes, and a file writer for them. Both writers compare before writing and answer whether they
 * wrote, so a start with nothing changed touches neither the registry nor the disk.
 */
#include "features/notifications/app_identity.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include "features/notifications/notify_command.hpp"
#include "util/diagnostic.hpp"

namespace mvn::notifications {

namespace {

// Stores the value unless the key already holds it as given; answers whether it wrote.
std::expected<bool, std::string> set_if_different(os::Registry& registry, const std::string& path,
                                                  const std::string& name, const os::RegValue& value) {
    // A key that cannot be opened, a missing value, or a value of another type or other bytes all
    // lead on to the write. Only an exact match skips it.
    if (auto key = registry.open_key(path, os::RegAccess::read)) {
        if (auto stored = (*key)->query_value(name); stored && stored->type == value.type && stored->data == value.data)
            return false;
    }
    auto key = registry.create_key(path, os::RegAccess::read_write);
    if (!key) return std::unexpected(key.error().text);
    if (auto set = (*key)->set_value(name, value); !set) return std::unexpected(set.error().text);
    return true;
}

void put_u16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

}  // namespace

std::string app_user_model_id_key(std::string_view app_id) {
    return std::string(app_user_model_ids_key) + "\\" + std::string(app_id);
}

std::expected<bool, std::string> register_app_user_model_id(os::Registry& registry, std::string_view app_id,
                                                            const AppIdentityEntry& entry) {
    const std::string path = app_user_model_id_key(app_id);
    auto name = set_if_different(registry, path, "DisplayName", os::reg_sz(entry.display_name));
    if (!name) return name;
    if (entry.icon_path.empty()) return *name;
    auto icon = set_if_different(registry, path, "IconUri", os::reg_sz(entry.icon_path));
    if (!icon) return icon;
    // With an icon path, IconUri is checked even when DisplayName was unchanged, and the answer is
    // true if either was written. Without one, IconUri is neither written nor removed.
    return *name || *icon;
}

std::vector<std::uint8_t> ico_file(const webshell::Image& image) {
    const std::uint32_t w = image.width, h = image.height;
    // A side above 256 does not fit the one-byte directory fields, and a short pixel buffer would
    // be read past its end. Both cases give no bytes, which the caller takes as no icon.
    if (w == 0 || h == 0 || w > 256 || h > 256 || image.rgba.size() < std::size_t(w) * h * 4) return {};
    const std::uint32_t pixels_size = w * h * 4;
    // Each mask row holds one bit per pixel, padded to 32 bits. A 48-pixel-wide image gives (48 +
    // 31) / 32 * 4 = 8 bytes per row.
    const std::uint32_t mask_stride = (w + 31) / 32 * 4;
    // For a 32×32 image this is the 40-byte header, 4096 bytes of pixels and 128 bytes of mask, so
    // 40 + 4096 + 128 = 4264.
    const std::uint32_t image_size = 40 + pixels_size + mask_stride * h;

    std::vector<std::uint8_t> out;
    out.reserve(6 + 16 + image_size);
    put_u16(out, 0);  // reserved
    put_u16(out, 1);  // an icon
    put_u16(out, 1);  // one image
    out.push_back(std::uint8_t(w == 256 ? 0 : w));
    out.push_back(std::uint8_t(h == 256 ? 0 : h));
    out.push_back(0);  // no palette
    out.push_back(0);
    put_u16(out, 1);   // planes
    put_u16(out, 32);  // bits per pixel
    put_u32(out, image_size);
    // The image data starts right after the 6-byte file header and the single 16-byte directory
    // entry.
    put_u32(out, 6 + 16);

    // The image is a DIB without its file header, twice as tall: the colours, then the mask.
    put_u32(out, 40);
    put_u32(out, w);
    put_u32(out, h * 2);
    put_u16(out, 1);
    put_u16(out, 32);
    put_u32(out, 0);  // BI_RGB
    put_u32(out, pixels_size + mask_stride * h);
    for (int i = 0; i < 4; ++i) put_u32(out, 0);
    for (std::uint32_t row = h; row-- > 0;) {  // rows from the bottom
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint8_t* p = image.rgba.data() + (std::size_t(row) * w + x) * 4;
            // Each RGBA source pixel is written as blue, green, red, alpha.
            out.insert(out.end(), {p[2], p[1], p[0], p[3]});
        }
    }
    out.insert(out.end(), std::size_t(mask_stride) * h, 0);
    return out;
}

std::expected<bool, std::string> write_file_if_different(const std::filesystem::path& path,
                                                         const std::vector<std::uint8_t>& bytes) {
    {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened or holds other bytes is rewritten. Matching bytes return
        // false with no write.
        if (in && std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}) == bytes) return false;
    }
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return std::unexpected(path.parent_path().string() + ": " + error.message());
    std::random_device random;
    std::filesystem::path temporary = path;
    temporary += "." + std::to_string(random()) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.close();
        // close flushes the stream, so this one check catches a failed open, write or flush. The
        // partial temporary file is then removed.
        if (!out) {
            std::filesystem::remove(temporary, error);
            return std::unexpected(temporary.string() + ": the file could not be written");
        }
    }
    // Only the finished file is renamed onto the path. On failure the temporary file is removed
    // and the target is left as it was.
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return std::unexpected(path.string() + ": " + error.message());
    }
    return true;
}

webshell::Result<> set_up_notifications(webshell::App& app) {
    if (auto gate = register_notify_gate(app); !gate) return gate;
    const auto& context = app.context();
    // The identity comes from the context's product name, identifier and default icon.
    if (auto registered = register_app_identity({context.product_name, context.identifier, context.default_icon});
        !registered) {
        util::write_diagnostic("通知身份注册失败：" + registered.error());
    }
    return {};
}

}  // namespace mvn::notifications
