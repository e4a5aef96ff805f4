// Roll-back. Each change is a bulletin in the open state: a creation, a loss, or a change with
// the copy made before it. Undoing a change exchanges the contents of the live entity and its
// copy, so the live entity keeps its address and every pointer to it stays good.

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "kernel_internal.hxx"

namespace {

struct bulletin {
    BULLETIN_TYPE type;
    std::uint32_t bytes;  // the size of both, for a change
    ENTITY* live;
    ENTITY* saved;  // the copy, for a change
};

// A deque: a state of a million changes grows in blocks, never copying what it holds, where a
// vector would move all of it (and touch as much new memory) each time it doubled.
using bulletin_list = std::deque<bulletin>;

}  // namespace

class DELTA_STATE {
  public:
    bulletin_list bulletins;
};

namespace {

using vexo_internal::making_rollback_copy;

int rollback_copy_depth = 0;
unsigned long board_serial = 1;  // the board receiving changes; 0 is never a board

struct history_state {
    DELTA_STATE open;
    std::vector<std::unique_ptr<DELTA_STATE>> closed;
    std::size_t applied = 0;  // closed[0, applied) are done, the rest undone and redoable
    // The first bulletin of each open api call's board, the outermost first. A call made
    // inside another one that fails takes back its own changes, and no more.
    std::vector<std::size_t> board_starts;
    // Beside each, how many losses the loss in progress held queued when the board began.
    std::vector<std::size_t> board_queued_losses;
    bool inside_api_call() const { return !board_starts.empty(); }
    // While bulletins are rolled (a roll, or the undo of a failed board), what the roll_notify
    // of a rolled entity does must change neither the model nor the history under the roll.
    int rolling = 0;
};

history_state& history() {
    static history_state instance;
    return instance;
}

class rolling_scope {
  public:
    rolling_scope() { ++history().rolling; }
    ~rolling_scope() { --history().rolling; }
    rolling_scope(const rolling_scope&) = delete;
    rolling_scope& operator=(const rolling_scope&) = delete;
};

// A change recorded in the middle of a roll would be undone or redone with a state it does not
// belong to; it is refused before anything of it is made.
void refuse_while_rolling() {
    if (history().rolling > 0)
        sys_error(VEXO_ERR_ARGUMENT, "the model cannot change while it rolls");
}

// A large state's entities are spread over memory: asking for the ones a few bulletins ahead
// (vexo_internal::visit_prefetching) hides most of the wait for them (roll-back of 10^6
// entities: 172 ns to 109 ns an entity). A creation or a loss sets a flag of the live entity; a
// change exchanges the whole of it and its copy, 64 to 240 bytes each, so every cache line of
// both is asked for, and no more (roll-back of 10^6 groups: 677 to 538 ns a group asking for
// the first three lines of each, 497 to 479 ns asking for exactly the lines they cover).
void prefetch_bytes(const ENTITY* entity, std::size_t bytes) {
    constexpr std::uintptr_t line = 64;
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(entity) & ~(line - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(entity) + bytes;
    for (std::uintptr_t at = first; at < end; at += line)
        __builtin_prefetch(reinterpret_cast<const void*>(at), 1);
}

void prefetch(const bulletin& b) {
    if (b.saved == nullptr) {
        prefetch_bytes(b.live, sizeof(ENTITY));
        return;
    }
    prefetch_bytes(b.live, b.bytes);
    prefetch_bytes(b.saved, b.bytes);
}

// The kernel's share of undoing a bulletin, and of redoing it.
void roll_back(const bulletin& b) {
    switch (b.type) {
        case BULLETIN_CREATE:
            vexo_kernel_access::set_rolled_out(b.live, true);
            break;
        case BULLETIN_CHANGE:
            vexo_kernel_access::swap_contents(b.live, b.saved, b.bytes);
            break;
        case BULLETIN_DELETE:
            vexo_kernel_access::set_lost(b.live, false);
            break;
    }
}

void roll_forward(const bulletin& b) {
    switch (b.type) {
        case BULLETIN_CREATE:
            vexo_kernel_access::set_rolled_out(b.live, false);
            break;
        case BULLETIN_CHANGE:
            vexo_kernel_access::swap_contents(b.live, b.saved, b.bytes);
            break;
        case BULLETIN_DELETE:
            vexo_kernel_access::set_lost(b.live, true);
            break;
    }
}

void notify(const bulletin& b) {
    b.live->roll_notify(b.type, b.saved);
}

// Where a roll cannot fail in its turn (taking back a failed call, or a roll that failed part
// way), an entity whose roll_notify fails is rolled all the same, and so is the rest: the
// failure becomes a warning of the call.
void notify_regardless(const bulletin& b) {
    try {
        notify(b);
    } catch (const std::exception& e) {
        vexo_warn(std::string("entity ") + std::to_string(b.live->tag()) +
                  " failed to follow a roll: " + e.what());
    } catch (...) {
        vexo_warn("entity " + std::to_string(b.live->tag()) + " failed to follow a roll");
    }
}

void undo_regardless(const bulletin& b) {
    roll_back(b);
    notify_regardless(b);
}

void redo_regardless(const bulletin& b) {
    roll_forward(b);
    notify_regardless(b);
}

// Undoes a state's bulletins, newest first, or redoes them, oldest first. When an entity's
// roll_notify fails, the bulletins rolled so far (that one among them) are rolled the other way
// again before the error goes on: the state is left as it was.
void roll_state(const bulletin_list& bulletins, bool back) {
    std::size_t rolled = 0;
    try {
        if (back) {
            vexo_internal::visit_prefetching(bulletins.rbegin(), bulletins.rend(), prefetch,
                                             [&rolled](const bulletin& b) {
                                                 roll_back(b);
                                                 ++rolled;
                                                 notify(b);
                                             });
        } else {
            vexo_internal::visit_prefetching(bulletins.begin(), bulletins.end(), prefetch,
                                             [&rolled](const bulletin& b) {
                                                 roll_forward(b);
                                                 ++rolled;
                                                 notify(b);
                                             });
        }
    } catch (...) {
        if (back) {
            for (std::size_t i = bulletins.size() - rolled; i < bulletins.size(); ++i)
                redo_regardless(bulletins[i]);
        } else {
            for (std::size_t i = rolled; i > 0; --i)
                undo_regardless(bulletins[i - 1]);
        }
        throw;
    }
}

void roll_state_regardless(const bulletin_list& bulletins, bool back) {
    if (back) {
        for (std::size_t i = bulletins.size(); i > 0; --i)
            undo_regardless(bulletins[i - 1]);
    } else {
        for (const bulletin& b : bulletins)
            redo_regardless(b);
    }
}

// Releases what only the bulletins hold. A state dropped while done keeps its creations and
// releases its losses; one dropped while undone keeps its losses and releases its creations.
void release(bulletin_list& bulletins, std::size_t from, bool done) {
    for (std::size_t i = from; i < bulletins.size(); ++i) {
        const bulletin& b = bulletins[i];
        if (b.type == BULLETIN_CHANGE)
            vexo_kernel_access::destroy(b.saved);
        else if ((b.type == BULLETIN_DELETE) == done)
            vexo_kernel_access::destroy(b.live);
    }
    bulletins.resize(from);
}

void drop_redoable(history_state& h) {
    for (std::size_t i = h.closed.size(); i > h.applied; --i)
        release(h.closed[i - 1]->bulletins, 0, false);
    h.closed.resize(h.applied);
}

// A change after an undo drops what could be redone; inside an api call only once the call has
// succeeded, so a call that fails leaves the redo states as they were.
void record(BULLETIN_TYPE type, ENTITY* live, ENTITY* saved = nullptr, std::uint32_t bytes = 0) {
    history_state& h = history();
    if (!h.inside_api_call() && h.applied < h.closed.size())
        drop_redoable(h);
    h.open.bulletins.push_back(bulletin{type, bytes, live, saved});
}

void close_open_state(history_state& h) {
    if (h.open.bulletins.empty())
        return;
    drop_redoable(h);
    h.closed.push_back(std::make_unique<DELTA_STATE>(std::move(h.open)));
    h.open.bulletins.clear();
    h.applied = h.closed.size();
    ++board_serial;
}

}  // namespace

namespace vexo_detail {
rollback_copy_scope::rollback_copy_scope() {
    ++rollback_copy_depth;
}
rollback_copy_scope::~rollback_copy_scope() {
    --rollback_copy_depth;
}
}  // namespace vexo_detail

namespace vexo_internal {

bool making_rollback_copy() {
    return rollback_copy_depth > 0;
}

void record_creation(ENTITY* entity) {
    if (making_rollback_copy())
        return;
    refuse_while_rolling();
    vexo_kernel_access::set_backup_board(entity, board_serial);
    record(BULLETIN_CREATE, entity);
}

void record_backup(ENTITY* entity) {
    if (making_rollback_copy() || entity->is_deleted())
        return;
    if (vexo_kernel_access::backup_board(entity) == board_serial)
        return;
    refuse_while_rolling();
    ENTITY* saved = entity->make_copy();
    vexo_kernel_access::set_backup_board(entity, board_serial);
    record(BULLETIN_CHANGE, entity, saved, static_cast<std::uint32_t>(entity->size()));
}

void record_loss(ENTITY* entity) {
    refuse_while_rolling();
    vexo_kernel_access::set_lost(entity, true);
    record(BULLETIN_DELETE, entity);
}

void forget_unborn(ENTITY* entity) {
    history_state& h = history();
    bulletin_list& bulletins = h.open.bulletins;
    // Its creation is among the latest bulletins; what the constructor changed of it comes after.
    for (std::size_t i = bulletins.size(); i > 0; --i) {
        const bulletin b = bulletins[i - 1];
        if (b.live != entity)
            continue;
        if (b.type == BULLETIN_CHANGE)
            vexo_kernel_access::destroy(b.saved);
        bulletins.erase(bulletins.begin() + static_cast<std::ptrdiff_t>(i - 1));
        for (std::size_t& start : h.board_starts) {
            if (start > i - 1)
                --start;
        }
        if (b.type == BULLETIN_CREATE)
            return;
    }
}

}  // namespace vexo_internal

void api_bb_begin(logical) {
    history_state& h = history();
    // A nested call's board is a board of its own, so that what it changes is recorded for it
    // even where the enclosing call recorded the entity already.
    ++board_serial;
    h.board_starts.push_back(h.open.bulletins.size());
    h.board_queued_losses.push_back(vexo_internal::queued_losses());
}

void api_bb_end(outcome& result, logical) {
    history_state& h = history();
    if (!h.inside_api_call())
        return;
    const std::size_t start = h.board_starts.back();
    const std::size_t queued_losses = h.board_queued_losses.back();
    h.board_starts.pop_back();
    h.board_queued_losses.pop_back();
    bulletin_list& bulletins = h.open.bulletins;
    if (!result.ok()) {
        // Nothing may escape: undo and forget the whole board, newest change first, and what it
        // queued for an enclosing loss to lose.
        vexo_internal::forget_queued_losses(queued_losses);
        const rolling_scope rolling;
        for (std::size_t i = bulletins.size(); i > start; --i)
            undo_regardless(bulletins[i - 1]);
        release(bulletins, start, false);
    } else if (!h.inside_api_call() && bulletins.size() > start) {
        drop_redoable(h);
    }
    ++board_serial;
}

void update_from_bb() {
    if (!history().inside_api_call())
        ++board_serial;
}

outcome api_note_state(DELTA_STATE*& state) {
    history_state& h = history();
    state = nullptr;
    if (h.inside_api_call() || h.rolling > 0 || vexo_internal::losing())
        return outcome(VEXO_ERR_ARGUMENT,
                       "a state cannot close inside an api call, a roll or a loss");
    if (h.open.bulletins.empty())
        return outcome();
    close_open_state(h);
    state = h.closed.back().get();
    return outcome();
}

outcome api_roll_n_states(int n, int& rolled) {
    history_state& h = history();
    rolled = 0;
    if (h.inside_api_call() || h.rolling > 0 || vexo_internal::losing())
        return outcome(VEXO_ERR_ARGUMENT, "cannot roll inside an api call, a roll or a loss");
    close_open_state(h);
    const std::size_t applied = h.applied;
    const rolling_scope rolling;
    outcome result = vexo_internal::api_call(false, [&] {
        for (; n > 0 && h.applied > 0; --n) {
            roll_state(h.closed[h.applied - 1]->bulletins, true);
            --h.applied;
        }
        for (; n < 0 && h.applied < h.closed.size(); ++n) {
            roll_state(h.closed[h.applied]->bulletins, false);
            ++h.applied;
        }
    });
    if (!result.ok()) {
        // The failed state is as it was; the states rolled before it go back too.
        while (h.applied < applied)
            roll_state_regardless(h.closed[h.applied++]->bulletins, false);
        while (h.applied > applied)
            roll_state_regardless(h.closed[--h.applied]->bulletins, true);
    }
    rolled = static_cast<int>(applied) - static_cast<int>(h.applied);
    ++board_serial;
    return result;
}

outcome api_roll_n_states(int n) {
    int rolled = 0;
    return api_roll_n_states(n, rolled);
}

outcome api_prune_history() {
    history_state& h = history();
    if (h.inside_api_call() || h.rolling > 0 || vexo_internal::losing())
        return outcome(VEXO_ERR_ARGUMENT, "cannot prune inside an api call, a roll or a loss");
    drop_redoable(h);
    for (auto& state : h.closed)
        release(state->bulletins, 0, true);
    h.closed.clear();
    h.applied = 0;
    release(h.open.bulletins, 0, true);
    ++board_serial;
    return outcome();
}

int vexo_undoable_states() {
    return static_cast<int>(history().applied);
}
int vexo_redoable_states() {
    const history_state& h = history();
    return static_cast<int>(h.closed.size() - h.applied);
}
