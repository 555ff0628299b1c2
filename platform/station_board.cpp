#include "platform/station_board.h"

namespace pk7 {

std::string_view stationStateName(StationState state) {
    switch (state) {
        case StationState::Starting:
            return "starting";
        case StationState::Calibrating:
            return "calibrating";
        case StationState::Acquiring:
            return "acquiring";
        case StationState::SignalLost:
            return "signal lost";
        case StationState::InterfaceError:
            return "interface error";
        case StationState::Stopped:
            return "stopped";
    }
    return "starting";
}

void StationBoard::copyIn(std::int64_t elapsedUs, const Graphics& screen, ScreenCopy copy) {
    shared_.status = draft_;
    ++shared_.generation;
    if (screenAsked_ || copy == ScreenCopy::Always) {
        shared_.screen = screen;
        shared_.screenGeneration = shared_.generation;
        screenAsked_ = false;
        screenCopied_.notify_all();
    }
    published_ = true;
    lastPublishUs_ = elapsedUs;
}

bool StationBoard::publish(std::int64_t elapsedUs, const Graphics& screen) {
    std::unique_lock hold(lock_, std::try_to_lock);
    if (!hold.owns_lock()) return false;
    copyIn(elapsedUs, screen, ScreenCopy::IfAsked);
    return true;
}

void StationBoard::publishNow(std::int64_t elapsedUs, const Graphics& screen) {
    std::lock_guard hold(lock_);
    copyIn(elapsedUs, screen, ScreenCopy::Always);
}

std::optional<Graphics> StationBoard::readScreenIfNewer(std::uint64_t& have,
                                                        std::chrono::milliseconds wait) const {
    std::unique_lock hold(lock_);
    // A reader of the screen reads it again: the next publish copies it for that read too.
    screenAsked_ = true;
    if (shared_.screenGeneration < shared_.generation) {
        const std::uint64_t before = shared_.screenGeneration;
        screenCopied_.wait_for(hold, wait, [&] { return shared_.screenGeneration != before; });
    }
    if (shared_.screenGeneration == have) return std::nullopt;
    have = shared_.screenGeneration;
    return shared_.screen;
}

StationStatus StationBoard::readStatus() const {
    std::lock_guard hold(lock_);
    return shared_.status;
}

StationSnapshot StationBoard::read() const {
    std::lock_guard hold(lock_);
    return shared_;
}

std::uint64_t StationBoard::generation() const {
    std::lock_guard hold(lock_);
    return shared_.generation;
}

void StationBoard::providePage(std::string path, PageProvider provider) {
    auto shared = std::make_shared<const PageProvider>(std::move(provider));
    std::lock_guard hold(pagesLock_);
    pages_[std::move(path)] = std::move(shared);
}

std::optional<ExtraPage> StationBoard::extraPage(std::string_view path,
                                                 const PageArguments& arguments) const {
    std::shared_ptr<const PageProvider> provider;
    {
        std::lock_guard hold(pagesLock_);
        const auto it = pages_.find(path);
        if (it == pages_.end()) return std::nullopt;
        provider = it->second;
    }
    return (*provider)(arguments);
}

}  // namespace pk7
