/*
 * Passes the program thread's draft record and screen to reader threads under one lock, and keeps
 * the added pages under a second one. Every publish raises the generation, but the screen is
 * copied only on demand, so its own generation may lag behind. A reader's request sets a flag that
 * the next copy clears as it wakes the waiting readers.
 */
#include "platform/station_board.h"

#include <typeinfo>

namespace pk7 {

void StationBoard::copyIn(std::int64_t elapsedUs, const Graphics& screen, ScreenCopy copy) {
    if (draft_) {
        // The same type in place (no allocation at each publish), another one anew.
        const Held& draft = *draft_;
        const Held* shared = shared_.get();
        // assign casts without a check of its own, so the exact types must be compared first.
        if (shared && typeid(*shared) == typeid(draft)) {
            shared_->assign(draft);
        } else {
            shared_ = draft.clone();
        }
    }
    ++snapshot_.generation;
    if (screenAsked_ || copy == ScreenCopy::Always) {
        snapshot_.screen = screen;
        // Takes the generation just raised, so equal numbers mean that the screen belongs to the
        // latest record.
        snapshot_.screenGeneration = snapshot_.generation;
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
    if (snapshot_.screenGeneration < snapshot_.generation) {
        const std::uint64_t before = snapshot_.screenGeneration;
        // The wait releases the lock so that a publish can get in; comparing with `before` keeps a
        // spurious wake-up from ending it.
        screenCopied_.wait_for(hold, wait, [&] { return snapshot_.screenGeneration != before; });
    }
    if (snapshot_.screenGeneration == have) return std::nullopt;
    have = snapshot_.screenGeneration;
    return snapshot_.screen;
}

StationSnapshot StationBoard::read() const {
    std::lock_guard hold(lock_);
    return snapshot_;
}

std::uint64_t StationBoard::generation() const {
    std::lock_guard hold(lock_);
    return snapshot_.generation;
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
        // Sharing ownership keeps the provider alive through its call below, even if providePage
        // replaces the entry meanwhile.
        provider = it->second;
    }
    return (*provider)(arguments);
}

}  // namespace pk7
