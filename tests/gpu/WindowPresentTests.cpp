// Presents one frame from a gpu::Device into a hidden 32 by 16 window and checks the pixels that
// land in the window's framebuffer. The GL context has to exist before the device is made on it.
// present then runs the swap callback, which copies the pixels into shown ahead of the swap. The
// macro makes glcorearb.h declare the GL functions called here.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "Platform/GL/GpuDevice.h"

// Presenting copies the back buffer into a real window's framebuffer: rows
// flipped to the window's bottom-up order, sRGB bytes unchanged.
TEST(WindowPresent, BackBufferReachesTheWindowUpright) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display (the CI runs this under Xvfb)";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("present", 0, 0, 32, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    ASSERT_NE(gl, nullptr) << SDL_GetError();
    {
        // This block destroys the device and its views before their context is deleted, and shown
        // outlives the device whose callback writes to it.
        std::vector<uint8_t> shown(32 * 16 * 4);
        std::string error;
        auto device = gpu::Device::createForCurrentContext(
            32, 16,
            [&] {
                // Read before the swap, because a back buffer's contents are undefined after it.
                glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
                glReadBuffer(GL_BACK);
                glReadPixels(0, 0, 32, 16, GL_RGBA, GL_UNSIGNED_BYTE, shown.data());
                SDL_GL_SwapWindow(window);
            },
            error);
        ASSERT_NE(device, nullptr) << error;
        gpu::Context* ctx = device->immediateContext();
        auto back = device->swapChain()->buffer();
        auto rtv = device->createRenderTargetView(back, nullptr);
        const float green[4] = {0, 0.5f, 0, 1};
        ctx->clearRenderTargetView(rtv.get(), green);
        // A red top row, written as the engine writes rows: top first.
        std::vector<uint8_t> red(32 * 4);
        for (size_t i = 0; i < red.size(); i += 4)
            red[i] = red[i + 3] = 255;
        gpu::Box row{0, 0, 0, 32, 1, 1};
        ctx->updateSubresource(back.get(), 0, &row, red.data(), 32 * 4, 0);
        device->swapChain()->present(0);
        // glReadPixels stores the bottom row first, so at(3, 15) is in the top row and starts at
        // byte 1932.
        auto at = [&](int x, int windowRow) { return &shown[(windowRow * 32 + x) * 4]; };
        EXPECT_EQ(at(3, 15)[0], 255) << "the top row is the window's last (bottom-up) row";
        EXPECT_EQ(at(3, 0)[0], 0);
        // Linear 0.5 encodes to about 0.7354, and 0.7354 * 255 rounds to 188.
        EXPECT_NEAR(at(3, 0)[1], 188, 1) << "0.5 stored sRGB-encoded and shown as stored";
    }
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(window);
    SDL_Quit();
}
