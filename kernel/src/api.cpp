#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kernel_internal.hxx"

namespace {
std::vector<std::string>* warning_sink = nullptr;
}  // namespace

void vexo_warn(std::string text) {
    if (warning_sink != nullptr)
        warning_sink->push_back(std::move(text));
}

namespace vexo_internal {

warning_scope::warning_scope() : previous_(warning_sink) {
    // The outermost api call collects; nested ones leave their warnings to it.
    if (warning_sink == nullptr)
        warning_sink = &warnings_;
}

warning_scope::~warning_scope() {
    if (warning_sink == &warnings_)
        warning_sink = previous_;
}

std::vector<std::string> warning_scope::take() {
    return std::move(warnings_);
}

restore_reach::restore_reach(std::size_t records, long top_count) : reached_(records, false) {
    for (long i = 0; i < top_count; ++i)
        reached_[static_cast<std::size_t>(i)] = true;
}

void restore_reach::finish() {
    if (waiting_.empty())
        return;
    // One sweep finds where each record's waiting references start: the walk reads them in
    // place instead of searching for each record.
    const std::size_t records = reached_.size();
    std::vector<std::size_t> first_of(records + 1);
    std::size_t at = 0;
    for (std::size_t record = 0; record <= records; ++record) {
        while (at < waiting_.size() && waiting_[at].first < static_cast<long>(record))
            ++at;
        first_of[record] = at;
    }
    std::vector<std::size_t> pending;
    for (const auto& reference : waiting_) {
        const std::size_t from = static_cast<std::size_t>(reference.first);
        if (reached_[from] && (pending.empty() || pending.back() != from))
            pending.push_back(from);
    }
    while (!pending.empty()) {
        const std::size_t from = pending.back();
        pending.pop_back();
        for (std::size_t k = first_of[from]; k < first_of[from + 1]; ++k) {
            const std::size_t to = static_cast<std::size_t>(waiting_[k].second);
            if (!reached_[to]) {
                reached_[to] = true;
                pending.push_back(to);
            }
        }
    }
    waiting_.clear();
}

}  // namespace vexo_internal

using vexo_internal::api_call;

namespace {

std::string today() {
    std::time_t now = std::time(nullptr);
    char buffer[64];
    std::tm parts{};
    gmtime_r(&now, &parts);
    std::strftime(buffer, sizeof buffer, "%a %b %d %H:%M:%S %Y", &parts);
    return buffer;
}

void require(bool condition, const char* what) {
    if (!condition)
        sys_error(VEXO_ERR_ARGUMENT, what);
}

void require_live(const ENTITY* entity) {
    require(entity != nullptr, "a null entity");
    if (entity->is_deleted())
        sys_error(VEXO_ERR_ENTITY_LOST);
}

// What is left of a file that can seek, or 0 (a pipe, say).
std::size_t bytes_left(FILE* file) {
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return 0;
    const long end = std::ftell(file);
    if (std::fseek(file, here, SEEK_SET) != 0)
        sys_error(VEXO_ERR_FILE_IO, "the file cannot be read from where it was");
    return end > here ? static_cast<std::size_t>(end - here) : 0;
}

std::string read_whole_file(FILE* file) {
    std::string bytes;
    // Read into place at once: growing by doubling would copy a large file several times over.
    bytes.reserve(bytes_left(file));
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, n);
    if (std::ferror(file))
        sys_error(VEXO_ERR_FILE_IO, "reading the file failed");
    return bytes;
}

[[noreturn]] void inconsistent(long record, const char* what) {
    sys_error(VEXO_ERR_FILE_RECORD, ("record " + std::to_string(record) + ": " + what).c_str());
}

// The record of a restored entity, for an error that names it.
long record_of(const std::vector<ENTITY*>& made, const ENTITY* e) {
    return static_cast<long>(std::find(made.begin(), made.end(), e) - made.begin());
}

// What a restore made and, by record, the identities of each one's class.
struct restored_records {
    const std::vector<ENTITY*>& made;
    const std::vector<const vexo_internal::class_identities*>& classes;

    // Whether the record's entity is a T, told by its class's identities without asking the
    // entity: the checks below each look at a few classes, and asking every entity of a model
    // larger than the caches would wait for each one.
    template <class T>
    bool is_a(std::size_t record) const {
        const vexo_internal::class_identities& identities = *classes[record];
        const auto level = static_cast<std::size_t>(T::vexo_level);
        return level < identities.size() && identities[level] == T::vexo_type_number();
    }
    // In a pass over the records at `record`: asks for the entity a few places ahead when the
    // pass will look at it.
    template <class Looks_at>
    void prefetch_ahead(std::size_t record, Looks_at looks_at) const {
        const std::size_t ahead = record + vexo_internal::prefetch_distance;
        if (ahead < made.size() && looks_at(ahead))
            vexo_internal::prefetch_entity(made[ahead]);
    }
};

// Walks every attribute chain, each bounded by the entity count, checks that each attribute
// names the owner and the attribute before it, and closes the chain; answers how many
// attributes the chains hold. A chain is a miss per attribute once the model outgrows the
// caches, and a face of a large model carries hundreds of thousands: so several chains are
// walked at once, a step of each in turn, and each asks for its next attribute as it takes a
// step, so that their misses overlap. Finding the owners asks for every entity made, and that
// pass asks for them ahead too.
long walk_attribute_chains(const std::vector<ENTITY*>& made) {
    struct walk {
        long owner;
        ATTRIB* at;
        ATTRIB* previous;
        long steps;
    };
    constexpr std::size_t walks_at_once = 8;
    const long n = static_cast<long>(made.size());
    walk walks[walks_at_once];
    std::size_t active = 0;
    long next_owner = 0, chained = 0;
    for (;;) {
        while (active < walks_at_once && next_owner < n) {
            vexo_internal::prefetch_ahead(made, static_cast<std::size_t>(next_owner));
            ENTITY* e = made[static_cast<std::size_t>(next_owner)];
            if (ATTRIB* first = e->attrib()) {
                vexo_internal::prefetch_entity(first);
                walks[active++] = walk{next_owner, first, nullptr, 0};
            } else {
                vexo_kernel_access::close_attrib_chain(e, nullptr);
            }
            ++next_owner;
        }
        if (active == 0)
            return chained;
        for (std::size_t w = 0; w < active;) {
            walk& chain = walks[w];
            ENTITY* owner = made[static_cast<std::size_t>(chain.owner)];
            ATTRIB* a = chain.at;
            if (++chain.steps > n || a->entity() != owner ||
                vexo_kernel_access::previous_as_read(a) != chain.previous)
                inconsistent(chain.owner, "its attribute chain is inconsistent");
            chain.previous = a;
            chain.at = a->next();
            if (chain.at != nullptr) {
                vexo_internal::prefetch_entity(chain.at);
                ++w;
                continue;
            }
            // The file does not name the last attribute; the walk has found it.
            vexo_kernel_access::close_attrib_chain(owner, a);
            chained += chain.steps;
            chain = walks[--active];
        }
    }
}

// The attribute chains and the body, face and edge lists, each walk bounded by the entity
// count. Nothing else here walks a chain, so a chain that loops cannot hang the checks.
void check_chains_and_lists(const restored_records& records) {
    const std::vector<ENTITY*>& made = records.made;
    const long n = static_cast<long>(made.size());
    long owned_attributes = 0;
    const long chained_attributes = walk_attribute_chains(made);
    long faces_in_bodies = 0, listed_faces = 0, edges_in_faces = 0, listed_edges = 0;
    // A face or edge may be listed by one owner, once.
    ENTITY_LIST listed;
    vexo_kernel_access::keep_indices_in_entities(listed);
    auto first_listing = [&listed](ENTITY* child) {
        const int before = listed.iteration_count();
        listed.add(child);
        return listed.iteration_count() != before;
    };
    const auto looked_at = [&records](std::size_t record) {
        return records.is_a<ATTRIB>(record) || records.is_a<BODY>(record) ||
               records.is_a<FACE>(record) || records.is_a<EDGE>(record) ||
               records.is_a<APOINT>(record);
    };
    for (long i = 0; i < n; ++i) {
        const auto record = static_cast<std::size_t>(i);
        records.prefetch_ahead(record, looked_at);
        if (!looked_at(record))
            continue;
        ENTITY* e = made[record];
        if (records.is_a<ATTRIB>(record)) {
            const ATTRIB* attribute = static_cast<ATTRIB*>(e);
            if (attribute->entity() != nullptr)
                ++owned_attributes;
            else if (attribute->next() != nullptr || attribute->previous() != nullptr)
                inconsistent(i, "an attribute without an owner has neighbours in a chain");
        }
        if (records.is_a<BODY>(record)) {
            const BODY* body = static_cast<BODY*>(e);
            for (int f = 0; f < body->face_count(); ++f) {
                if (body->face(f)->body() != body || !first_listing(body->face(f)))
                    inconsistent(i, "a face of the body does not belong to it");
            }
            listed_faces += body->face_count();
        }
        if (records.is_a<FACE>(record)) {
            const FACE* face = static_cast<FACE*>(e);
            if (face->body() != nullptr)
                ++faces_in_bodies;
            for (int k = 0; k < face->edge_count(); ++k) {
                if (face->edge(k)->face() != face || !first_listing(face->edge(k)))
                    inconsistent(i, "an edge of the face does not belong to it");
            }
            listed_edges += face->edge_count();
        }
        if (records.is_a<EDGE>(record) && static_cast<EDGE*>(e)->face() != nullptr)
            ++edges_in_faces;
        if (records.is_a<APOINT>(record)) {
            const APOINT* point = static_cast<APOINT*>(e);
            for (int k = 0; k < point->owner_count(); ++k) {
                if (point->owner_at(k) == point)
                    inconsistent(i, "the point lists itself as its owner");
            }
        }
    }
    // The counts only tell that some entity is missing from its owner; the error names it.
    auto first = [n, &made](auto is_missing) {
        long i = 0;
        while (i + 1 < n && !is_missing(made[static_cast<std::size_t>(i)]))
            ++i;
        return i;
    };
    if (owned_attributes != chained_attributes) {
        // Every chain was walked above, so each ends, and holds only attributes of its owner.
        // Walked once more, together, they tell which attribute none holds: a walk of the
        // owner's chain for each attribute would take a time that grows with the square of
        // a long chain.
        std::unordered_set<const ENTITY*> in_chains;
        in_chains.reserve(static_cast<std::size_t>(chained_attributes));
        for (const ENTITY* e : made) {
            for (const ATTRIB* a = e->attrib(); a != nullptr; a = a->next())
                in_chains.insert(a);
        }
        inconsistent(first([&in_chains](const ENTITY* e) {
                         return is_ATTRIB(e) &&
                                static_cast<const ATTRIB*>(e)->entity() != nullptr &&
                                in_chains.count(e) == 0;
                     }),
                     "an attribute is missing from its owner's chain");
    }
    if (faces_in_bodies != listed_faces)
        inconsistent(first([&listed](const ENTITY* e) {
                         return is_FACE(e) && static_cast<const FACE*>(e)->body() != nullptr &&
                                listed.lookup(e) < 0;
                     }),
                     "a face is missing from its body");
    if (edges_in_faces != listed_edges)
        inconsistent(first([&listed](const ENTITY* e) {
                         return is_EDGE(e) && static_cast<const EDGE*>(e)->face() != nullptr &&
                                listed.lookup(e) < 0;
                     }),
                     "an edge is missing from its face");
}

// Marks of the entities a walk has met: absent while unseen.
class walk_marks {
  public:
    enum mark : std::intptr_t { unseen, on_walk, done };
    mark of(const ENTITY* e) const {
        const std::intptr_t* found = marks_.find(e);
        return found != nullptr ? static_cast<mark>(*found) : unseen;
    }
    void set(const ENTITY* e, mark m) { marks_.assign(e, m); }

  private:
    vexo_detail::pointer_table marks_;
};

// Following owners upwards must end at an entity without one: an attribute that owns itself,
// directly or through others, is held by nothing. Only attributes can own one another in a
// loop (a face's owner is its body, an edge's its face, and a body has none), so only the
// attributes that other attributes own are walked. Each has one owner, so a walk stops at the
// first attribute an earlier walk has met, and the whole check is linear.
void check_owner_cycles(const restored_records& records) {
    const std::vector<ENTITY*>& made = records.made;
    walk_marks marks;
    std::vector<const ENTITY*> walk;
    const auto attribute = [&records](std::size_t record) { return records.is_a<ATTRIB>(record); };
    for (std::size_t i = 0; i < made.size(); ++i) {
        records.prefetch_ahead(i, attribute);
        if (!attribute(i))
            continue;
        const ENTITY* e = made[i];
        if (!is_ATTRIB(e->owner()))
            continue;
        const ENTITY* at = e;
        while (is_ATTRIB(at) && marks.of(at) == walk_marks::unseen) {
            marks.set(at, walk_marks::on_walk);
            walk.push_back(at);
            at = at->owner();
        }
        if (is_ATTRIB(at) && marks.of(at) == walk_marks::on_walk)
            inconsistent(record_of(made, at), "it is its own owner, directly or through others");
        for (const ENTITY* w : walk)
            marks.set(w, walk_marks::done);
        walk.clear();
    }
}

// Membership is two-way and one to one: each member of a collection carries exactly one link
// naming it, and each link names a collection that lists its owner. No collection is a member
// of itself through others, so walks over members that enter collections end; only the
// collections that hold collections are walked.
void check_collections(const restored_records& records) {
    const std::vector<ENTITY*>& made = records.made;
    const auto member_link = [&records](std::size_t record) {
        return records.is_a<ATTRIB_COLLECTION_MEMBER>(record);
    };
    const auto collection = [&records](std::size_t record) {
        return records.is_a<KEPCOLLECTION>(record);
    };
    // Each link is noted at its member's place in its collection (a restored collection holds a
    // member once): a place noted twice has a second link, a place left empty a member without
    // one.
    for (std::size_t i = 0; i < made.size(); ++i) {
        records.prefetch_ahead(i, member_link);
        if (!member_link(i))
            continue;
        auto* link = static_cast<ATTRIB_COLLECTION_MEMBER*>(made[i]);
        const long record = static_cast<long>(i);
        if (link->collection() == nullptr || link->entity() == nullptr)
            inconsistent(record, "a collection link without its collection or its member");
        ATTRIB_COLLECTION_MEMBER** place = vexo_kernel_access::collection_link_place(link);
        if (place == nullptr)
            inconsistent(record, "a collection link names a collection that lacks the member");
        if (*place != nullptr)
            inconsistent(record, "a second link of one member to one collection");
        *place = link;
    }
    walk_marks marks;
    // Collections being walked, each with the next member to look at.
    std::vector<std::pair<const KEPCOLLECTION*, int>> walk;
    for (std::size_t i = 0; i < made.size(); ++i) {
        records.prefetch_ahead(i, collection);
        if (!collection(i))
            continue;
        const auto* c = static_cast<const KEPCOLLECTION*>(made[i]);
        if (!vexo_kernel_access::every_member_link_noted(c))
            inconsistent(static_cast<long>(i), "a member of the collection has no link to it");
        bool holds_a_collection = false;
        for (int m = 0; m < c->member_count(); ++m)
            holds_a_collection = holds_a_collection || is_KEPCOLLECTION(c->member(m));
        if (!holds_a_collection || marks.of(c) != walk_marks::unseen)
            continue;
        marks.set(c, walk_marks::on_walk);
        walk.emplace_back(c, 0);
        while (!walk.empty()) {
            const KEPCOLLECTION* at = walk.back().first;
            const int next = walk.back().second++;
            if (next == at->member_count()) {
                marks.set(at, walk_marks::done);
                walk.pop_back();
                continue;
            }
            const ENTITY* member = at->member(next);
            if (!is_KEPCOLLECTION(member))
                continue;
            if (marks.of(member) == walk_marks::on_walk)
                inconsistent(record_of(made, member),
                             "the collection is a member of itself, directly or through others");
            if (marks.of(member) == walk_marks::unseen) {
                marks.set(member, walk_marks::on_walk);
                walk.emplace_back(static_cast<const KEPCOLLECTION*>(member), 0);
            }
        }
    }
}

// The links between restored entities must be what the kernel itself would build: every later
// walk (losing a body, searching attributes, notifying collections) relies on them. The chains
// are checked first, since the other checks follow owners and members.
void check_restored_links(const restored_records& records) {
    check_chains_and_lists(records);
    check_owner_cycles(records);
    check_collections(records);
}

// A writer saves only what the top-level entities reach. A record they do not reach (left by a
// damaged file, or behind a skipped record of an unknown class) would be a model entity that no
// one holds: it is lost again, with a warning.
void drop_unreachable(const std::vector<ENTITY*>& made, vexo_internal::restore_reach& reach) {
    reach.finish();
    // A face or edge is reached exactly when its body or face is (each lists the other, as the
    // checks made sure), so the owner of every one dropped here is dropped too.
    vexo_internal::owner_lists_kept_scope owners_go_too;
    // An unreached referrer goes here whatever it loses first, so it is not told of each entity
    // it names that goes before it: a datum after its targets would look through all its slots
    // for each of them, a point after its owners through all its owners.
    std::unordered_set<const ENTITY*> dropped;
    for (std::size_t i = 0; i < made.size(); ++i) {
        if (!reach.reached(i) && !made[i]->is_deleted())
            dropped.insert(made[i]);
    }
    vexo_internal::dropped_records_scope referrers_go_too(std::move(dropped));
    for (std::size_t i = 0; i < made.size(); ++i) {
        if (reach.reached(i) || made[i]->is_deleted())
            continue;
        vexo_warn("record " + std::to_string(i) + ": the saved entities do not reach it; dropped");
        made[i]->lose();
    }
}

// text_mode TRUE is the text form (docs/file-format.md), FALSE the binary form
// (docs/file-format-binary.md).
std::unique_ptr<vexo_internal::record_encoder> make_encoder(logical text_mode) {
    return text_mode != FALSE ? vexo_internal::make_text_encoder()
                              : vexo_internal::make_binary_encoder();
}

std::unique_ptr<vexo_internal::record_decoder> make_decoder(logical text_mode,
                                                            const std::string& bytes) {
    return text_mode != FALSE ? vexo_internal::make_text_decoder(bytes)
                              : vexo_internal::make_binary_decoder(bytes);
}

// The class that each identifier chain of a file reads as, found once per chain: a file names
// few classes, and finding one hashes a key for every level of its chain.
class record_classes {
  public:
    struct found {
        const restore_def* def;
        // The identifiers, from the kernel's end, that the class covers.
        std::size_t matched;
        // Those of the class made for the chain, taken from the first record made.
        vexo_internal::class_identities identities;
        // The chain as a warning names it, made with the first record of an unknown class.
        std::string shown;
    };
    // `number` names the chain within the file when the form numbers its chains, else -1.
    found& of(const std::vector<std::string>& chain, long number) {
        const auto place = static_cast<std::size_t>(number);
        if (number >= 0 && place < by_number_.size() && by_number_[place] != nullptr)
            return *by_number_[place];
        found& f = by_chain(chain);
        if (number >= 0) {
            if (place >= by_number_.size())
                by_number_.resize(place + 1, nullptr);
            by_number_[place] = &f;
        }
        return f;
    }

  private:
    found& by_chain(const std::vector<std::string>& chain) {
        auto known = by_chain_.find(chain);
        if (known != by_chain_.end())
            return known->second;
        found f{};
        f.def = vexo_internal::find_restore_def(chain, f.matched);
        // The kernel's plain entity, which no class registers, is the level-1 class "entity".
        if (f.def == nullptr && chain.back() == ENTITY::vexo_identifier())
            f.matched = 1;
        return by_chain_.emplace(chain, f).first->second;
    }

    struct chain_hash {
        std::size_t operator()(const std::vector<std::string>& chain) const {
            std::size_t h = 0;
            for (const std::string& id : chain)
                h = h * 31 + std::hash<std::string>()(id);
            return h;
        }
    };
    // Map nodes stay where they are, so the numbered lookup can point into them.
    std::unordered_map<std::vector<std::string>, found, chain_hash> by_chain_;
    std::vector<found*> by_number_;
};

vexo_internal::class_identities identities_of(const ENTITY* e) {
    vexo_internal::class_identities identities{e->identity(0)};
    for (int level = 1; level <= vexo_max_level && e->identity(level) != -1; ++level)
        identities.push_back(e->identity(level));
    return identities;
}

// The entity of the record, and in `made_class` the identities of its class.
ENTITY* restore_record(vexo_internal::record_decoder& in, long index, record_classes& classes,
                       const vexo_internal::class_identities*& made_class) {
    in.begin_record(index);
    const std::vector<std::string>& chain = in.id_chain();
    record_classes::found& c = classes.of(chain, in.chain_number());
    ENTITY* made = c.def != nullptr ? c.def->make()() : vexo_kernel_access::make_plain_entity();
    if (c.identities.empty())
        c.identities = identities_of(made);
    made_class = &c.identities;
    if (c.matched < chain.size()) {
        // Made once per chain and cut short: a binary file names a chain written out once from
        // records of a few bytes each, and a warning per record must not copy a long chain.
        if (c.shown.empty()) {
            constexpr std::size_t shown_at_most = 80;
            for (const std::string& id : chain) {
                c.shown += (c.shown.empty() ? "" : "-") + id.substr(0, shown_at_most + 1);
                if (c.shown.size() > shown_at_most) {
                    c.shown.resize(shown_at_most);
                    c.shown += "...";
                    break;
                }
            }
        }
        vexo_warn("record " + std::to_string(index) + ": class " + c.shown +
                  " is not registered; read as " + made->type_name());
        in.skip_to_record_end();
    }
    in.end_record();
    return made;
}

FileInfo header_info(const vexo_internal::file_header& h) {
    FileInfo info;
    info.set_product_id(h.product_id.c_str());
    info.set_release(h.release.c_str());
    info.set_date(h.date.c_str());
    info.set_version(h.version);
    info.set_entity_count(static_cast<int>(h.entity_count));
    return info;
}

}  // namespace

outcome api_save_entity_list(FILE* file, logical text_mode, const ENTITY_LIST& list) {
    return api_call(false, [&] {
        require(file != nullptr, "no file to save to");
        ENTITY_LIST saving;
        vexo_kernel_access::keep_indices_in_entities(saving);
        list.init();
        while (ENTITY* e = list.next()) {
            if (!e->is_deleted() && e->savable())
                saving.add(e);
        }
        const long top_count = saving.count();
        std::unique_ptr<vexo_internal::record_encoder> body = make_encoder(text_mode);
        vexo_internal::save_session session{body.get()};
        {
            vexo_internal::save_scope scope(session);
            // The list grows while entities write references to others.
            for (int i = 0; i < saving.count(); ++i) {
                vexo_internal::prefetch_entity(
                    saving[i + static_cast<int>(vexo_internal::prefetch_distance)]);
                vexo_internal::stop_if_interrupted(static_cast<std::size_t>(i));
                session.record_index = i;
                saving[i]->save(saving);
            }
        }
        body->footer();

        const FileInfo& info = vexo_internal::file_info_for_saving();
        vexo_internal::file_header h;
        h.version = get_save_version_number();
        h.entity_count = saving.count();
        h.top_count = top_count;
        h.product_id = info.product_id();
        h.release = get_save_release_text();
        h.date = *info.date() ? std::string(info.date()) : today();
        std::unique_ptr<vexo_internal::record_encoder> head = make_encoder(text_mode);
        head->header(h);
        if (!head->write_to(file) || !body->write_to(file) || std::fflush(file) != 0)
            sys_error(VEXO_ERR_FILE_IO, "writing the file failed");
    });
}

outcome api_restore_entity_list(FILE* file, logical text_mode, ENTITY_LIST& list) {
    return api_call(true, [&] {
        require(file != nullptr, "no file to restore from");
        const std::string bytes = read_whole_file(file);
        std::unique_ptr<vexo_internal::record_decoder> in = make_decoder(text_mode, bytes);
        const vexo_internal::file_header h = in->header();
        vexo_internal::restore_session session{in.get(), h.version, h.entity_count, -1,
                                               header_info(h)};
        std::vector<ENTITY*> made;
        made.reserve(static_cast<std::size_t>(h.entity_count));
        std::vector<const vexo_internal::class_identities*> made_classes(made.capacity());
        vexo_internal::restore_reach reach(static_cast<std::size_t>(h.entity_count), h.top_count);
        // Holds the identities that made_classes points to, which the checks read too.
        record_classes classes;
        vexo_internal::deferred_references links;
        {
            vexo_internal::restore_scope scope(session);
            for (long i = 0; i < h.entity_count; ++i) {
                vexo_internal::stop_if_interrupted(static_cast<std::size_t>(i));
                session.record_index = i;
                made.push_back(
                    restore_record(*in, i, classes, made_classes[static_cast<std::size_t>(i)]));
            }
            in->footer();
            vexo_internal::fix_scope fixing(made.data(), h.entity_count, &reach,
                                            made_classes.data());
            for (std::size_t i = 0; i < made.size(); ++i) {
                vexo_internal::prefetch_ahead(made, i);
                fixing.set_current(static_cast<long>(i));
                made[i]->fix_pointers(made.data(), SCAN_RESTORE);
            }
        }
        // A point is marked as read, as one reached only through the entities naming it; those
        // the caller is given are the caller's. Unmarking these few spares a pass over every
        // record.
        for (long i = 0; i < h.top_count; ++i) {
            if (is_APOINT(made[static_cast<std::size_t>(i)]))
                vexo_kernel_access::set_reached_through_referrers(
                    static_cast<APOINT*>(made[static_cast<std::size_t>(i)]), false);
        }
        check_restored_links(restored_records{made, made_classes});
        links.make_links();
        drop_unreachable(made, reach);

        vexo_internal::set_last_file_info(session.info);
        for (long i = 0; i < h.top_count; ++i) {
            ENTITY* top = made[static_cast<std::size_t>(i)];
            // What a dropped record owns goes with it, and a crafted file can make that a
            // top-level record: the caller must never be handed a lost entity.
            if (top->is_deleted()) {
                vexo_warn("record " + std::to_string(i) +
                          ": lost with the records the saved entities do not reach; left out");
                continue;
            }
            list.add(top);
        }
    });
}

namespace vexo_internal {

void copy_entities(ENTITY_LIST& in, ENTITY_LIST& out, const member_mapping* members) {
    ENTITY_LIST scan;
    vexo_kernel_access::keep_indices_in_entities(scan);
    in.init();
    while (ENTITY* e = in.next()) {
        require_live(e);
        scan.add(e);
    }
    // The scan list grows as entities add what must be copied with them.
    uncopied_attributes_scope uncopied(scan);
    copy_made_scope made;
    for (int i = 0; i < scan.count(); ++i) {
        stop_if_interrupted(static_cast<std::size_t>(i));
        prefetch_entity(scan[i + static_cast<int>(prefetch_distance)]);
        scan[i]->copy_scan(scan, SCAN_COPY, FALSE);
    }
    // References become indices of the scan list, which also finds each copy: no map of
    // originals to copies is needed.
    const std::size_t n = static_cast<std::size_t>(scan.count());
    std::vector<ENTITY*> copies(n);
    for (std::size_t i = 0; i < n; ++i) {
        stop_if_interrupted(i);
        prefetch_entity(scan[static_cast<int>(i + prefetch_distance)]);
        copies[i] = scan[static_cast<int>(i)]->copy_data(scan, nullptr, FALSE, SCAN_COPY);
    }
    deferred_references links;
    {
        fix_scope fixing(copies.data(), scan.count());
        copy_scope copying(scan, copies, members);
        for (std::size_t i = 0; i < n; ++i) {
            prefetch_ahead(copies, i);
            copies[i]->fix_pointers(copies.data(), SCAN_COPY);
        }
        // Attributes not copied along decide for themselves what the owner's copy gets,
        // once every copy is fixed; copy_counterpart still answers for them.
        for (const auto& found : uncopied.found())
            found.attribute->copy_owner(copies[static_cast<std::size_t>(found.owner)]);
    }
    links.make_links();
    // Gathered before any is added: `out` may be `in` itself, whose walk would meet the copies.
    std::vector<ENTITY*> results;
    results.reserve(static_cast<std::size_t>(in.iteration_count()));
    in.init();
    while (ENTITY* e = in.next())
        results.push_back(copies[static_cast<std::size_t>(scan.lookup(e))]);
    for (ENTITY* copy : results) {
        // A point the caller is given is the caller's, as a new point is.
        if (is_APOINT(copy))
            vexo_kernel_access::set_reached_through_referrers(static_cast<APOINT*>(copy), false);
        out.add(copy);
    }
}

}  // namespace vexo_internal

outcome api_copy_entity_list(ENTITY_LIST& in, ENTITY_LIST& out) {
    return api_call(true, [&] { vexo_internal::copy_entities(in, out, nullptr); });
}

outcome api_copy_entity(ENTITY* in, ENTITY*& out) {
    out = nullptr;
    ENTITY_LIST from, to;
    if (in != nullptr)
        from.add(in);
    outcome result = in != nullptr ? api_copy_entity_list(from, to)
                                   : outcome(VEXO_ERR_ARGUMENT, "a null entity");
    if (result.ok())
        out = to[0];
    return result;
}

outcome api_del_entity(ENTITY* entity) {
    return api_call(true, [&] {
        require_live(entity);
        entity->lose();
    });
}

outcome api_transform_entity(ENTITY* entity, const KEPtransf& t) {
    return api_call(true, [&] {
        require_live(entity);
        ENTITY_LIST done;
        vexo_kernel_access::keep_indices_in_entities(done);
        entity->apply_transform(t, done);
    });
}

outcome api_split_entity(ENTITY* owner, ENTITY*& new_piece) {
    new_piece = nullptr;
    ENTITY* made = nullptr;
    outcome result = api_call(true, [&] {
        require_live(owner);
        if (is_FACE(owner)) {
            FACE* face = static_cast<FACE*>(owner);
            FACE* piece = new FACE();
            if (BODY* body = face->body()) {
                // Beside the owner in its body.
                vexo_kernel_access::place_face(piece, body, face);
            }
            made = piece;
        } else if (is_EDGE(owner)) {
            EDGE* edge = static_cast<EDGE*>(owner);
            EDGE* piece = new EDGE();
            if (FACE* face = edge->face())
                vexo_kernel_access::place_edge(piece, face, edge);
            made = piece;
        } else if (is_BODY(owner)) {
            made = new BODY();
        } else if (is_APOINT(owner)) {
            made = new APOINT(static_cast<APOINT*>(owner)->coords());
        } else {
            sys_error(VEXO_ERR_ARGUMENT, "only bodies, faces, edges and points split");
        }
        // The piece's attributes are copies of the owner's, made in one operation.
        vexo_internal::copy_made_scope copies_made;
        for (ATTRIB* a : vexo_internal::attributes_of(owner->attrib()))
            a->split_owner(made);
    });
    if (result.ok())
        new_piece = made;
    return result;
}

outcome api_merge_entities(ENTITY* survivor, ENTITY* departing) {
    return api_call(true, [&] {
        require_live(survivor);
        require_live(departing);
        require(survivor != departing, "an entity cannot merge with itself");
        require(survivor->identity(0) == departing->identity(0),
                "only entities of one class merge");
        require(
            !vexo_internal::owns(survivor, departing) && !vexo_internal::owns(departing, survivor),
            "an entity cannot merge with one it owns or that owns it");
        vexo_kernel_access::merge_children(survivor, departing);
        const vexo_internal::attributes_of leaving(departing->attrib());
        const vexo_internal::attributes_of staying(survivor->attrib());
        for (ATTRIB* a : leaving)
            a->merge_owner(survivor, TRUE);
        for (ATTRIB* a : staying)
            a->merge_owner(departing, FALSE);
        departing->lose();
    });
}

outcome api_debug_entity(ENTITY* entity, FILE* fp) {
    return api_call(false, [&] {
        require(entity != nullptr, "a null entity");
        entity->debug_ent(fp);
    });
}
