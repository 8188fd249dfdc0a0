/*
 * Keeps a list of planned faults, picks those that apply to a command and alters reply bytes as a
 * damage fault says. Add checks and stores a plan, Take uses the list up, and Damage works on its
 * own copy of the frame without touching the list. Order matters: the first matching plan for
 * outcome, damage or delay wins, and later ones wait for a following command.
 */
#include "tools/HartSimulator/FaultInjector.h"

namespace hartsim
{

namespace
{

enum class Group
{
    Outcome,
    Status,
    Damage,
    Delay
};

Group GroupOf(FaultKind kind)
{
    switch (kind)
    {
    case FaultKind::Busy:
    case FaultKind::ResponseCode:
    case FaultKind::NoAnswer:
    case FaultKind::LostReply: return Group::Outcome;
    case FaultKind::DeviceStatus: return Group::Status;
    case FaultKind::CutShort:
    case FaultKind::BadChecksum:
    case FaultKind::Garbage:
    case FaultKind::DataBytes: return Group::Damage;
    case FaultKind::Delay: return Group::Delay;
    }
    return Group::Outcome;
}

} // namespace

bool FaultInjector::Add(const InjectedFault& plan)
{
    if (plan.command < kAnyCommand || plan.command > 255)
        return false;
    // Take counts a plan down and drops it at 0, so a count must start positive or be
    // kUntilCleared.
    if (plan.count <= 0 && plan.count != kUntilCleared)
        return false;
    if (plan.skip < 0)
        return false;
    faults_.push_back(plan);
    return true;
}

void FaultInjector::Clear()
{
    faults_.clear();
}

std::size_t FaultInjector::Pending() const
{
    return faults_.size();
}

AppliedFaults FaultInjector::Take(std::uint8_t command)
{
    AppliedFaults applied;
    bool delayTaken = false;
    for (InjectedFault& fault : faults_)
    {
        if (fault.command != kAnyCommand && fault.command != command)
            continue;
        // Only matching commands use up the skip: with skip 2 and count 1, two pass and the third
        // is hit. A skipping plan does not block others of its group.
        if (fault.skip > 0)
        {
            --fault.skip;
            continue;
        }
        bool used = false;
        switch (GroupOf(fault.kind))
        {
        case Group::Outcome:
            if (!applied.outcome)
            {
                applied.outcome = fault;
                used = true;
            }
            break;
        case Group::Status:
            // Status plans add up instead of competing: 0x10 and 0x40 give 0x50.
            applied.statusBits = static_cast<std::uint8_t>(applied.statusBits | fault.value);
            used = true;
            break;
        case Group::Damage:
            if (!applied.damage)
            {
                applied.damage = fault;
                used = true;
            }
            break;
        case Group::Delay:
            if (!delayTaken)
            {
                applied.delay = std::chrono::milliseconds(fault.value);
                delayTaken = true;
                used = true;
            }
            break;
        }
        // A plan that lost to an earlier one keeps its count, so two Busy plans of count 1 hit two
        // successive commands.
        if (used && fault.count != kUntilCleared)
            --fault.count;
    }
    // Erased after the loop, since erasing inside it would invalidate the iteration.
    std::erase_if(faults_, [](const InjectedFault& f) { return f.count == 0; });
    return applied;
}

std::vector<std::uint8_t> FaultInjector::Damage(const InjectedFault& damage, std::vector<std::uint8_t> frame)
{
    switch (damage.kind)
    {
    case FaultKind::CutShort:
    {
        // A 10-byte frame keeps 3 bytes for value 3, but half, 5, for value 0 or 12.
        const std::size_t keep = damage.value == 0 || damage.value >= frame.size() ? frame.size() / 2 : damage.value;
        frame.resize(keep);
        break;
    }
    case FaultKind::BadChecksum:
        if (!frame.empty())
            frame.back() = static_cast<std::uint8_t>(frame.back() ^ 0xFF);
        break;
    case FaultKind::Garbage:
    {
        // xorshift32: the same seed gives the same noise.
        std::uint32_t state = damage.value * 2654435761u + 0x9E3779B9u;
        // Xorshift never leaves state 0, which would turn every byte into zero.
        if (state == 0)
            state = 1;
        for (std::uint8_t& b : frame)
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            b = static_cast<std::uint8_t>(state >> 24);
        }
        break;
    }
    // Cuts the bytes to `value`, or pads them with zeros up to it.
    case FaultKind::DataBytes: frame.resize(damage.value, 0); break;
    default: break;
    }
    return frame;
}

} // namespace hartsim
