// Drawing is not wired in yet: draws are accepted and leave the target untouched.
#include "platform/soft/renderer.h"

namespace soft {

struct Renderer::Impl {
    RenderTarget& target;
    int threads = 1;
};

Renderer::Renderer(RenderTarget& target) : impl_(std::make_unique<Impl>(Impl{target})) {}
Renderer::~Renderer() = default;
bool Renderer::draw(const DeviceState&, const DrawCall&) { return true; }
void Renderer::finish() {}
void Renderer::setThreads(int threads) { impl_->threads = threads; }
int Renderer::threads() const { return impl_->threads; }

}  // namespace soft
