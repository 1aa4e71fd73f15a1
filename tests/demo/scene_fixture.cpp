/*
 * Gives the scene tests a 640×480 software device installed as gDevice, with the demo's key
 * tracks, quad mesh, fixed device state and screen projection built on it in that order, and a
 * status sink on /dev/null so frames print nothing. Textures made through makeTexture are kept in
 * a list and released at tear-down, before the device itself goes. readFrame copies the back
 * buffer and, when DEMO_FRAME_DIR is set, also writes it out as an RGB PNG through libpng.
 */
#include "tests/demo/scene_fixture.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>

#include "demo/setup_steps.h"
#include "render/gdevice.h"

void SceneTest::SetUp() {
    fixtures::SoftDeviceOptions options;
    options.drawSize = drawSize;
    holder = std::make_unique<fixtures::SoftDevice>(640, 480, options);
    direct3d = holder->d3d;
    device = holder->device;
    gDevice = device;
    buildKeyTracks(data);
    data.quadMesh = buildQuadMesh();
    setFixedDeviceState();
    data.screenProjection = buildScreenProjection();
    statusSink = std::fopen("/dev/null", "w");
}

void SceneTest::TearDown() {
    if (statusSink) std::fclose(statusSink);
    // The mesh and textures are released before the device holder that made them is reset.
    data.quadMesh.reset();
    for (auto* texture : textures) texture->Release();
    holder.reset();
    gDevice = nullptr;
}

IDirect3DTexture9* SceneTest::makeTexture(int width, int height, const std::function<std::uint32_t(int, int)>& colour) {
    IDirect3DTexture9* texture = nullptr;
    // On failure the test is marked failed and nullptr is returned, so the caller goes on with an
    // untextured slot.
    if (device->CreateTexture(width, height, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr) != D3D_OK) {
        ADD_FAILURE() << "CreateTexture " << width << "×" << height;
        return nullptr;
    }
    D3DLOCKED_RECT locked;
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by Pitch, not width × 4, since a locked row may be padded.
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<char*>(locked.pBits) + y * locked.Pitch);
        // The alpha byte is forced to 0xFF: colour 0x202020 is stored as 0xFF202020.
        for (int x = 0; x < width; ++x) row[x] = 0xFF000000u | colour(x, y);
    }
    texture->UnlockRect(0);
    textures.push_back(texture);
    return texture;
}

void SceneTest::drawFrameAt(float t) { drawDemoFrame(data, schedule, t, statusSink); }

static void savePng(const std::string& path, const Frame& frame) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on a write error; the partial file is closed and nothing is reported.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, frame.width, frame.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(frame.width) * 3);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const std::uint32_t p = frame.at(x, y);
            row[3 * x] = static_cast<png_byte>(Frame::red(p));
            row[3 * x + 1] = static_cast<png_byte>(Frame::green(p));
            row[3 * x + 2] = static_cast<png_byte>(Frame::blue(p));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

Frame SceneTest::readFrame(const std::string& name) {
    Frame frame{holder->width, holder->height, holder->pixels()};
    if (const char* directory = std::getenv("DEMO_FRAME_DIR"))
        savePng(std::string(directory) + "/" + name + ".png", frame);
    return frame;
}
