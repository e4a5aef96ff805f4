/*
 * Takes a freshly built model through each combination of file form, loss order and interlude: 2 x
 * 4 x 3 = 24 runs for one reference_case. In a run every loss gets a history state of its own,
 * then the model is checked, perhaps rolled back and forward or pruned, and finally saved and
 * restored. Because a prune frees lost entities while the test still holds their pointers, the
 * model is wrapped in a class that remembers the freed ones, and each question about an entity
 * goes through that wrapper first.
 */
#include "reference_lifetime.hxx"

#include <set>
#include <string>
#include <utility>

#include "test_support.hxx"

namespace {

enum class loss { target, referrer };
enum class between { nothing, roll_back_and_forward, prune };

const char* name_of(loss l) {
    return l == loss::target ? "target" : "referrer";
}
const char* name_of(between b) {
    switch (b) {
        case between::nothing:
            return "nothing";
        case between::roll_back_and_forward:
            return "roll back and forward";
        case between::prune:
            return "prune";
    }
    return "";
}

// The model under test, minding which of its entities a prune has freed: those are never
// touched again.
class watched_model {
  public:
    explicit watched_model(reference_model m) : m_(std::move(m)) {}

    const reference_model& model() const { return m_; }
    // The set lookup must stay on the left: for a freed entity the short circuit keeps
    // is_deleted() from reading released memory.
    bool live(const ENTITY* e) const { return freed_.count(e) == 0 && !e->is_deleted(); }
    bool named(const reference_case& c) const {
        return live(m_.referrer) && c.names(m_.referrer, m_.target);
    }

    ENTITY_LIST live_tops() const {
        ENTITY_LIST out;
        for (ENTITY* e : m_.tops) {
            if (live(e))
                out.add(e);
        }
        return out;
    }

    // Whether it was live (it may have gone with its last referrer already).
    bool lose(ENTITY* e) const {
        if (!live(e))
            return false;
        EXPECT_TRUE(api_del_entity(e).ok());
        return true;
    }

    // Lost entities are recorded before the history is pruned, since afterwards they can no longer
    // be asked whether they are deleted. An entity that is both a top and the referrer or target
    // appears twice in the list; the second time the lookup in freed_ skips it.
    void prune() {
        std::vector<ENTITY*> all = m_.tops;
        all.push_back(m_.referrer);
        all.push_back(m_.target);
        for (ENTITY* e : all) {
            if (freed_.count(e) == 0 && e->is_deleted())
                freed_.insert(e);
        }
        ASSERT_TRUE(api_prune_history().ok());
    }

  private:
    reference_model m_;
    std::set<const ENTITY*> freed_;
};

void expect_saves_stably(const watched_model& w, logical text_mode) {
    const std::string first = save_to_bytes(w.live_tops(), text_mode);
    ENTITY_LIST restored;
    const outcome result = restore_from_bytes(first, text_mode, restored);
    ASSERT_TRUE(result.ok()) << result.error_message();
    EXPECT_TRUE(result.warnings().empty());
    EXPECT_EQ(save_to_bytes(restored, text_mode), first) << "save, restore, save changed the bytes";
    delete_all(restored);
}

void expect_consistent(const reference_case& c, const watched_model& w) {
    const reference_model& m = w.model();
    if (w.live(m.referrer) && !w.live(m.target)) {
        EXPECT_FALSE(c.names(m.referrer, m.target)) << "a live referrer names a lost target";
    }
    // A target that goes with its referrer may still outlive it, but only while something else
    // refers to it.
    if (c.target_goes_with_referrer && !w.live(m.referrer) && w.live(m.target)) {
        EXPECT_TRUE(vexo_is_referred(m.target)) << "left over: nothing names the target";
    }
}

}  // namespace

void check_reference_lifetimes(const reference_case& c) {
    const std::vector<std::vector<loss>> orders = {{loss::target},
                                                   {loss::referrer},
                                                   {loss::target, loss::referrer},
                                                   {loss::referrer, loss::target}};
    for (logical text_mode : {TRUE, FALSE}) {
        for (const std::vector<loss>& order : orders) {
            for (between b : {between::nothing, between::roll_back_and_forward, between::prune}) {
                std::string trace =
                    std::string(c.name) + (text_mode ? ", text" : ", binary") + ", lose";
                for (loss l : order)
                    trace += std::string(" ") + name_of(l);
                SCOPED_TRACE(trace + ", then " + name_of(b));

                watched_model w(c.build());
                const reference_model& m = w.model();
                // This ASSERT returns from the whole function, so a model that starts without its
                // reference ends the remaining combinations too.
                ASSERT_TRUE(w.named(c)) << "the model must start with the reference";
                expect_saves_stably(w, text_mode);
                DELTA_STATE* state = nullptr;
                for (loss l : order) {
                    // The loss alone in a state of its own.
                    api_note_state(state);
                    // Taken anew for each loss. In the order target, referrer it is true before
                    // the first loss and false before the second, so rolling back the second must
                    // not bring the reference back.
                    const bool named_before = w.named(c);
                    // When the first loss took the other entity with it, there is nothing left to
                    // lose and no new state to roll.
                    if (!w.lose(l == loss::target ? m.target : m.referrer))
                        continue;
                    // Closes the state that holds just this loss, so the roll by one below undoes
                    // it and nothing else.
                    api_note_state(state);
                    expect_consistent(c, w);
                    if (b == between::roll_back_and_forward) {
                        // No save here: the restore it makes would drop the state to redo.
                        ASSERT_TRUE(api_roll_n_states(1).ok());
                        EXPECT_EQ(w.named(c), named_before)
                            << "roll-back brings the reference back";
                        ASSERT_TRUE(api_roll_n_states(-1).ok());
                        // Rolling forward loses the entity a second time, through the history
                        // instead of a delete call, and the same rules must hold.
                        expect_consistent(c, w);
                    } else if (b == between::prune) {
                        w.prune();
                    }
                    expect_saves_stably(w, text_mode);
                }
                for (ENTITY* e : m.tops)
                    w.lose(e);
                w.prune();
            }
        }
    }
}
