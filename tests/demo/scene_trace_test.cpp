// The device calls of whole demo frames, in order, with their arguments: the frame's own steps,
// each scene's state, transforms as the scenes compose them, and the texture binding rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

#include "platform/soft/soft_device_test_hooks.h"
#include "tests/demo/scene_fixture.h"

namespace {

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// One expected call: exact arguments, or for SetTransform a state and a matrix compared within
// a tolerance (the test computes the matrices its own way, in double).
struct Call {
    std::string name;
    std::vector<std::uint32_t> args;
    std::optional<std::array<double, 16>> matrix;
};

Call call(std::string name, std::vector<std::uint32_t> args = {}) { return {std::move(name), std::move(args), {}}; }
Call transform(std::uint32_t state, std::array<double, 16> m) { return {"SetTransform", {state}, m}; }

const std::array<double, 16> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const std::array<double, 16> perspective = {0.75, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1000.0 / 999, 1, 0, 0, -1000.0 / 999, 0};

// Scale (sx, sy, 1), then turn by angle about z, then move to depth z: T * R * S written out.
std::array<double, 16> scaledTurnedMoved(double sx, double sy, double angle, double z) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {sx * c, sx * s, 0, 0, -sy * s, sy * c, 0, 0, 0, 0, 1, 0, 0, 0, z, 1};
}
std::array<double, 16> translation(double x, double y, double z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

void expectCalls(const std::vector<platform::soft::TraceRecord>& actual, const std::vector<Call>& expected,
                 double tolerance = 1e-3) {
    std::string listing;
    for (const auto& record : actual) listing += record.text() + "\n";
    ASSERT_EQ(actual.size(), expected.size()) << listing;
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& want = expected[i];
        const auto& got = actual[i];
        SCOPED_TRACE(testing::Message() << "call " << i << ": " << got.text());
        ASSERT_EQ(got.call, want.name);
        if (!want.matrix) {
            EXPECT_EQ(got.args, want.args);
            continue;
        }
        ASSERT_EQ(got.args.size(), 17u);
        EXPECT_EQ(got.args[0], want.args[0]);
        for (int e = 0; e < 16; ++e)
            EXPECT_NEAR(std::bit_cast<float>(got.args[1 + e]), (*want.matrix)[e], tolerance) << "element " << e;
    }
}

class SceneTrace : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        for (int i = 0; i < 8; ++i) photos[i] = i == 3 ? nullptr : makeUniformTexture(0x101010u * (i + 1));
        data.textures.titleTexture = makeUniformTexture(0xFFFFFF);
        data.textures.glowTexture = makeUniformTexture(0x808080);
        for (int i = 0; i < 8; ++i) data.textures.photoTextures[i] = photos[i];
        vertexBuffer = idOf([&] { device->SetStreamSource(0, data.quadMesh->vertexBuffer, 0, 32); }, 1);
        indexBuffer = idOf([&] { device->SetIndices(data.quadMesh->indexLists[0]->indexBuffer); }, 0);
        ASSERT_NE(vertexBuffer, 0u);
        ASSERT_NE(indexBuffer, 0u);
    }

    // The number the trace gives a resource: argument `argument` of the one call `action` makes.
    std::uint32_t idOf(const std::function<void()>& action, size_t argument) {
        platform::soft::setTracing(device, false);
        platform::soft::setTracing(device, true);
        action();
        const auto records = platform::soft::trace(device);
        platform::soft::setTracing(device, false);
        return records.size() == 1 && records[0].args.size() > argument ? records[0].args[argument] : 0;
    }
    std::uint32_t textureId(IDirect3DTexture9* texture) {
        return texture ? idOf([&] { device->SetTexture(0, texture); }, 1) : 0;
    }

    // The calls of one frame at music time t, from a schedule left by earlier frames.
    std::vector<platform::soft::TraceRecord> traceFrame(float t) {
        platform::soft::setTracing(device, false);
        platform::soft::setTracing(device, true);
        drawFrameAt(t);
        auto records = platform::soft::trace(device);
        platform::soft::setTracing(device, false);
        return records;
    }

    std::vector<Call> binding(IDirect3DTexture9* texture) {
        const std::uint32_t operation = texture ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        return {call("SetTextureStageState", {0, D3DTSS_COLOROP, operation}),
                call("SetTextureStageState", {0, D3DTSS_ALPHAOP, operation}),
                call("SetTexture", {0, textureId(texture)})};
    }
    std::vector<Call> quadDraw() const {
        return {call("SetStreamSource", {0, vertexBuffer, 0, 32}), call("SetFVF", {0x112}),
                call("SetIndices", {indexBuffer}), call("DrawIndexedPrimitive", {D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2})};
    }
    static std::vector<Call> frameStart() {
        return {call("Clear", {0, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, bits(1.0f), 0}),
                call("BeginScene"), transform(D3DTS_PROJECTION, perspective)};
    }

    IDirect3DTexture9* photos[8] = {};
    std::uint32_t vertexBuffer = 0, indexBuffer = 0;
};

void append(std::vector<Call>& to, const std::vector<Call>& more) { to.insert(to.end(), more.begin(), more.end()); }

TEST_F(SceneTrace, TitleCardFrame) {
    for (float t : {0.0f, 10.767f}) {  // before playback, and at the zoom's start time itself
        SCOPED_TRACE(t);
        std::vector<Call> expected = frameStart();
        expected.push_back(call("SetRenderState", {D3DRS_LIGHTING, FALSE}));
        append(expected, binding(data.textures.titleTexture));
        expected.push_back(transform(D3DTS_PROJECTION, identity));
        append(expected, quadDraw());
        expected.push_back(call("EndScene"));
        expectCalls(traceFrame(t), expected);
        EXPECT_EQ(schedule.sceneIndex, 0);
    }
    data.textures.titleTexture = nullptr;  // "noe_kult.png" missing: drawn untextured
    const auto records = traceFrame(1.0f);
    ASSERT_GT(records.size(), 7u);
    expectCalls({records.begin() + 4, records.begin() + 7}, binding(nullptr));
}

TEST_F(SceneTrace, PhotoScenesFrame) {
    struct Case {
        float t;
        int scene;
        int photo;  // photoTextures entry bound
    } cases[] = {
        {12.767f, 1, 0},  // mid-flight
        {12.0f, 1, 0},    // the zoom shows entry 0 whatever the beat (26 here)
        {14.768f, 2, 7},  // beat 31.99: entry 31 mod 8
        {14.77f, 2, 0},   // beat 32
        {16.2f, 2, 3},    // beat 35: an empty entry, drawn untextured
        {20.5f, 2, 4},    // beat 44; a stall skipped the zoom, the quad is at rest all the same
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        schedule = Schedule{};
        const auto records = traceFrame(c.t);
        EXPECT_EQ(schedule.sceneIndex, c.scene);

        const double local = static_cast<double>(c.t - 10.767f);
        const double flight = local < 4 ? 1 - local / 4 : 0;  // 1 at the start, 0 at rest
        std::vector<Call> expected = frameStart();
        append(
            expected,
            {call("SetRenderState", {D3DRS_FOGCOLOR, 0}), call("SetRenderState", {D3DRS_FOGTABLEMODE, D3DFOG_LINEAR}),
             call("SetRenderState", {D3DRS_FOGSTART, bits(5.0f)}), call("SetRenderState", {D3DRS_FOGEND, bits(100.0f)}),
             call("SetRenderState", {D3DRS_FOGENABLE, TRUE}),
             transform(D3DTS_WORLD, scaledTurnedMoved(4.0 / 3, 1, 20 * flight, 100 * flight + 1))});
        append(expected, binding(photos[c.photo]));
        append(expected, quadDraw());
        expected.push_back(call("EndScene"));
        expectCalls(records, expected);
    }
}

TEST_F(SceneTrace, GlowTunnelFrame) {
    const float t = 48.001f;
    const auto records = traceFrame(t);
    EXPECT_EQ(schedule.sceneIndex, 3);

    const double local = static_cast<double>(t - 48.0f);
    const double pass = 1 - local / 14;  // of the 14 s flight still ahead
    // Beat 104.002: just past the downward kick that opens every four beats. The segment from
    // key 0 (y −1.5) to key 0.1 (0) takes the last key (4.0, again −1.5) as its previous point and
    // key 0.9 (0) as its after-next one, so its y is −1.5 + 0.75·u + 2.25·u² − 1.5·u³.
    const double u = std::fmod(static_cast<double>(t * 2.1666667f), 4.0) / 0.1;
    const double kickY = -1.5 + 0.75 * u + 2.25 * u * u - 1.5 * u * u * u;
    EXPECT_LT(kickY, -1.45);
    std::vector<Call> expected = frameStart();
    append(expected,
           {call("SetRenderState", {D3DRS_SRCBLEND, D3DBLEND_ONE}),
            call("SetRenderState", {D3DRS_DESTBLEND, D3DBLEND_ONE}),
            call("SetRenderState", {D3DRS_ALPHABLENDENABLE, TRUE}), call("SetRenderState", {D3DRS_ZWRITEENABLE, FALSE}),
            call("SetRenderState", {D3DRS_FOGCOLOR, 0}), call("SetRenderState", {D3DRS_FOGTABLEMODE, D3DFOG_LINEAR}),
            call("SetRenderState", {D3DRS_FOGSTART, bits(5.0f)}), call("SetRenderState", {D3DRS_FOGEND, bits(50.0f)}),
            call("SetRenderState", {D3DRS_FOGENABLE, TRUE}), transform(D3DTS_VIEW, translation(0, kickY, 0))});
    append(expected, binding(data.textures.glowTexture));
    for (int i = 0; i < 15; ++i) {
        const double z = 115 * pass + 1 - 5 * i;
        expected.push_back(transform(D3DTS_WORLD, scaledTurnedMoved(10, 10, 20 * pass * std::sin(0.5 * i), z)));
        append(expected, quadDraw());
    }
    expected.push_back(call("EndScene"));
    expectCalls(records, expected, 2e-3);
}

TEST_F(SceneTrace, CameraKickJoltsOnEveryBeat) {
    // The view offset at each beat of the four-beat cycle (104 is a multiple of four): a frame at
    // the nearest float to the beat shows the full 1.5 units. Half a beat later the curve between
    // the two rest keys is pulled by the jolts on either side: −(before + after) / 16.
    const double m = 1.5 / 16;
    struct Case {
        double beat;
        double x, y;
    } cases[] = {
        {104.0, 0, -1.5}, {105.0, 1.5, 0}, {106.0, 0, 1.5}, {107.0, -1.5, 0},  // down, right, up, left
        {104.5, -m, m},   {105.5, -m, -m}, {106.5, m, -m},  {107.5, m, m},     // between the jolts
        {108.0, 0, -1.5},                                                      // the cycle repeats
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "beat " << c.beat);
        // The nearest float to beat 104 falls just short of the scene, which begins after 48 s.
        const auto records = traceFrame(std::max(std::nextafter(48.0f, 49.0f), static_cast<float>(c.beat / 2.1666667)));
        EXPECT_EQ(schedule.sceneIndex, 3);
        auto view = std::find_if(records.begin(), records.end(), [](const platform::soft::TraceRecord& r) {
            return r.call == "SetTransform" && r.args[0] == D3DTS_VIEW;
        });
        ASSERT_NE(view, records.end());
        ASSERT_EQ(view->args.size(), 17u);
        const auto want = translation(c.x, c.y, 0);
        for (int e = 0; e < 16; ++e)
            EXPECT_NEAR(std::bit_cast<float>(view->args[1 + e]), want[e], 0.005) << "element " << e;
    }
}

TEST_F(SceneTrace, TunnelFlightRestartsEvery14Seconds) {
    // Depth of the nearest square (row 3, column 2 of its world matrix) by music time: the flight
    // runs on the tunnel's own clock from 48 s and jumps back to the far end at 62, 76, ... s,
    // also long after the music has ended.
    struct Case {
        float t;
        double depth;
    } cases[] = {
        {48.001f, 116}, {55.0f, 58.5}, {61.9f, 1.82}, {62.001f, 116}, {76.5f, 111.9}, {1000.0f, 116},
    };
    for (const auto& c : cases) {
        const auto records = traceFrame(c.t);
        auto world = std::find_if(records.begin(), records.end(), [](const platform::soft::TraceRecord& r) {
            return r.call == "SetTransform" && r.args[0] == D3DTS_WORLD;
        });
        ASSERT_NE(world, records.end());
        EXPECT_NEAR(std::bit_cast<float>(world->args[1 + 14]), c.depth, 0.1) << "t = " << c.t;
    }
}

TEST_F(SceneTrace, ScenesInheritTheStateEarlierScenesLeft) {
    auto renderState = [&](D3DRENDERSTATETYPE state) {
        DWORD value = 0xDEADBEEF;
        device->GetRenderState(state, &value);
        return value;
    };
    auto transformIs = [&](D3DTRANSFORMSTATETYPE state, const std::array<double, 16>& m) {
        D3DMATRIX got;
        device->GetTransform(state, &got);
        for (int e = 0; e < 16; ++e)
            if (std::abs(got.m[e / 4][e % 4] - m[e]) > 1e-4) return false;
        return true;
    };
    struct Case {
        float t;
        DWORD lighting, fog, blending, depthWrites;
        bool viewIsIdentity;
    } cases[] = {
        // The title card switches lighting off and touches nothing else: initial fog, blending,
        // depth writes and view.
        {1.0f, FALSE, FALSE, FALSE, TRUE, true},
        // The photo scenes add fog and leave lighting as the title card left it.
        {12.0f, FALSE, TRUE, FALSE, TRUE, true},
        {20.0f, FALSE, TRUE, FALSE, TRUE, true},
        // The tunnel blends and stops writing depth; still unlit.
        {50.0f, FALSE, TRUE, TRUE, FALSE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        drawFrameAt(c.t);
        EXPECT_EQ(renderState(D3DRS_LIGHTING), c.lighting);
        EXPECT_EQ(renderState(D3DRS_FOGENABLE), c.fog);
        EXPECT_EQ(renderState(D3DRS_ALPHABLENDENABLE), c.blending);
        EXPECT_EQ(renderState(D3DRS_ZWRITEENABLE), c.depthWrites);
        EXPECT_EQ(transformIs(D3DTS_VIEW, identity), c.viewIsIdentity);
        if (c.t == 1.0f) {
            EXPECT_TRUE(transformIs(D3DTS_WORLD, identity));
            EXPECT_TRUE(transformIs(D3DTS_PROJECTION, identity));  // left at the screen projection
        }
    }
    EXPECT_EQ(renderState(D3DRS_FOGEND), bits(50.0f));
}

// The status line is written before the frame moves the schedule on: a sink that looks at the
// schedule while the line is being written sees the previous scene.
struct StatusProbe {
    const Schedule* schedule;
    std::vector<int> sceneIndexWhileWriting;
};

ssize_t probeWrite(void* cookie, const char*, size_t size) {
    auto* probe = static_cast<StatusProbe*>(cookie);
    probe->sceneIndexWhileWriting.push_back(probe->schedule->sceneIndex);
    return static_cast<ssize_t>(size);
}

TEST_F(SceneTrace, StatusLineIsPrintedBeforeTheSceneSwitch) {
    StatusProbe probe{&schedule, {}};
    cookie_io_functions_t functions{nullptr, probeWrite, nullptr, nullptr};
    std::FILE* out = fopencookie(&probe, "w", functions);
    ASSERT_NE(out, nullptr);
    std::setvbuf(out, nullptr, _IONBF, 0);
    for (float t : {5.0f, 11.0f, 60.0f}) drawDemoFrame(data, schedule, t, out);
    std::fclose(out);
    ASSERT_FALSE(probe.sceneIndexWhileWriting.empty());
    EXPECT_EQ(probe.sceneIndexWhileWriting.front(), 0);
    EXPECT_EQ(schedule.sceneIndex, 3);
    // Each frame's writes saw the index of the frame before: 0, 0 (switching to 1), 1 (to 3).
    std::vector<int> distinct;
    for (int index : probe.sceneIndexWhileWriting)
        if (distinct.empty() || distinct.back() != index) distinct.push_back(index);
    EXPECT_EQ(distinct, (std::vector<int>{0, 1}));
}

}  // namespace
