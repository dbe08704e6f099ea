/*
 * Records render and texture-stage states into two lists and replays them onto a device.
 */
#include "render/state_block.h"

#include "frame/diagnostics.h"

void DkStateBlock::Begin() { recording_ = true; }

void DkStateBlock::SetRenderState(gfx::RenderState state, uint32_t value) {
    // Entries are added whether or not Begin was called. The recording flag only blocks Apply
    // while a recording is open.
    renderStates_.push_back({state, value});
}

void DkStateBlock::SetTextureStageState(uint32_t stage, gfx::TextureStageState type, uint32_t value) {
    stageStates_.push_back({stage, type, value});
}

void DkStateBlock::End() { recording_ = false; }

void DkStateBlock::Clear() {
    renderStates_.clear();
    stageStates_.clear();
    recording_ = false;
}

void DkStateBlock::Apply(gfx::Device* device) const {
    if (recording_) {
        kav::DebugOutput("Missing close state block\n");
        return;
    }
    // Render states are sent first, then stage states, each in recorded order.
    for (const auto& e : renderStates_) device->SetRenderState(e.state, e.value);
    for (const auto& e : stageStates_) device->SetTextureStageState(e.stage, e.type, e.value);
}
