/*
 * Chooses among four child states from the tree's ground contact and vertical movement, then
 * leaves the crossfade to BlendByState. advance() tracks when the character left the ground and
 * requests a state on each call made with a tree, relying on setState() to ignore a repeated
 * request.
 */
#include "models/BlendByFall.h"
#include "core/DataBlock.h"
#include "core/DebugOutput.h"
#include "models/BlendTree.h"

BlendByFall::BlendByFall(std::wstring nodeName) : BlendByState(std::move(nodeName)) {}

void BlendByFall::advance(float time) {
    if (!tree)
        return;
    if (tree->inputs.onGround) {
        if (inAir) {
            if (!landing)
                landStart = time;
            // First grounded frame after a flight: clearing these lets the next takeoff record its
            // own start time.
            rising = inAir = false;
            airStart = 0.0f;
        }
        if (landing && time - landStart <= 0.1f) {
            setState(kLand, 0.0f);
        } else {
            landing = false;
            setState(kGround, 0.3f);
        }
    } else {
        if (!inAir) {
            airStart = time;
            inAir = true;
        }
        // Once upward movement has been seen, Up is kept until kRiseTime has passed since takeoff.
        // Leaving the ground at 10.0 and ceasing to rise at 10.2 still holds Up until about 10.87,
        // while stepping off a ledge with no upward movement goes straight to Loop.
        if (tree->inputs.moveDirection.y > 0.0f || (rising && time - airStart <= kRiseTime)) {
            setState(kUp, 0.3f);
            rising = true;
        } else {
            setState(kLoop, 0.2f);
        }
    }
    // Runs after the choice above, so the weights start moving towards the new state in the same
    // frame.
    BlendByState::advance(time);
}

bool BlendByFall::parse(DataBlock& block) {
    bool anySet = false;
    if (DataBlock* states = block.findChild(L"States")) {
        DebugOutput* log = DebugOutput::getInstance();
        states->stringCallback = [&](const std::wstring& key, const std::wstring& value) {
            // The order must match the State enum, because the position found here becomes the
            // child index.
            static const wchar_t* names[] = {L"Up", L"Loop", L"Land", L"Ground"};
            int index = -1;
            for (int i = 0; i < 4; ++i)
                if (key == names[i])
                    index = i;
            if (index < 0) {
                log->printChannelPriority(eDebugChannelGameObjects, ePriorityWarning,
                                          L"Error parsing BlendByFall child '%s', bad direction '%s'.\n", name.c_str(),
                                          key.c_str());
                return;
            }
            BlendNode* node = findNode(value);
            if (!node) {
                log->printChannelPriority(eDebugChannelGameObjects, ePriorityWarning,
                                          L"Error parsing BlendByFall child '%s',  bad child name '%s'.\n",
                                          name.c_str(), value.c_str());
                return;
            }
            setChild(size_t(index), node);
            anySet = true;
        };
        states->process();
        states->stringCallback = nullptr;
    }
    // One valid entry is enough; a request for a state beyond the last stored child is ignored by
    // setState().
    return anySet;
}
