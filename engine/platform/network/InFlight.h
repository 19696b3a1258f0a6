#pragma once
// Transfers in flight, for runs that must not depend on network timing. Each
// HTTP request and each download unit is one ticket: taken on the main thread
// when the transfer starts, finished on its worker with the completion to run
// on the main thread. Normally the completion is posted at once. While holding
// is on (fixed-step runs), completions are held and settle() waits (in wall
// time) for every ticket, up to a limit each, then posts them in start order:
// the same script then sees the same completions in the same frames.
#include <cstdint>
#include <functional>
#include <memory>

namespace pb::net {

class InFlight {
public:
    class Ticket;
    // Main thread. The ticket finishes when finish() is called or, if never
    // called (a dropped job), when the last copy of it goes.
    static std::shared_ptr<Ticket> begin();
    // Any thread, once. A null completion only ends the ticket.
    static void finish(const std::shared_ptr<Ticket>& ticket, std::function<void()> completion);

    static void setHolding(bool on);
    static bool isHolding();
    // Main thread: waits until every ticket has finished or has been waited
    // for `perTicketSeconds`, then posts the held completions in start order.
    // A ticket that ran out of time is not waited for again.
    static void settle(double perTicketSeconds);
    // Tickets not yet finished. Without holding, a finished ticket's
    // completion is already queued on the main thread when it leaves the count.
    static size_t count();

private:
    static void finishId(uint64_t id, std::function<void()> completion);
};

}  // namespace pb::net
