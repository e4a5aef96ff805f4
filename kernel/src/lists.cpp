#include "vexo/lists.hxx"

#include <algorithm>

#include "vexo/entity.hxx"
#include "vexo/errors.hxx"

namespace vexo_detail {

namespace {

// Two key values mark slots: null an empty one, all ones an erased one. Neither can be a key.
const void* const tombstone = reinterpret_cast<const void*>(~std::uintptr_t{0});

// A collection of one member, as a dimension of one face is, needs no more.
constexpr std::size_t minimum_capacity = 4;

bool is_reserved(const void* key) {
    return key == nullptr || key == tombstone;
}

// Fibonacci hashing: the multiply spreads every bit of the pointer into the high bits, which
// become the slot. Low bits alone would be poor, since objects are aligned.
std::size_t home_slot(const void* key, std::size_t capacity) {
    const std::uint64_t h =
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> (64 - __builtin_ctzll(capacity)));
}

// Smallest power-of-two capacity holding `count` keys at most half full.
std::size_t capacity_for(std::size_t count) {
    std::size_t capacity = minimum_capacity;
    while (capacity / 2 < count)
        capacity *= 2;
    return capacity;
}

// Moves the keys into a new table of `capacity` slots, leaving the tombstones behind. Nothing
// changes when the allocation fails.
template <class Slots, class Place>
void rehash(Slots& slots, std::size_t capacity, Place place) {
    Slots old(capacity, typename Slots::value_type{nullptr, 0});
    old.swap(slots);
    for (const auto& s : old) {
        if (!is_reserved(s.key))
            slots[place(s.key)] = s;
    }
}

}  // namespace

// The slot holding key or, when it is absent, the slot an insertion should take: the first
// tombstone on the probe path, else the empty slot that ends it. The table is never more than
// half used, so an empty slot always ends the path.
std::size_t pointer_table::probe(const void* key) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t free_slot = slots_.size();
    for (std::size_t i = home_slot(key, slots_.size());; i = (i + 1) & mask) {
        const void* here = slots_[i].key;
        if (here == key)
            return i;
        if (here == nullptr)
            return free_slot != slots_.size() ? free_slot : i;
        if (here == tombstone && free_slot == slots_.size())
            free_slot = i;
    }
}

const std::intptr_t* pointer_table::find(const void* key) const {
    if (slots_.empty() || is_reserved(key))
        return nullptr;
    const slot& s = slots_[probe(key)];
    return s.key == key ? &s.value : nullptr;
}

std::intptr_t pointer_table::insert(const void* key, std::intptr_t value) {
    if (is_reserved(key))
        sys_error(VEXO_ERR_ARGUMENT, "null or reserved key in a pointer table");
    if (slots_.empty())
        grow();
    std::size_t i = probe(key);
    if (slots_[i].key == key)
        return slots_[i].value;
    if (slots_[i].key == nullptr) {
        // Filling an empty slot adds to the load; a reused tombstone does not.
        if ((used_ + 1) * 2 > slots_.size()) {
            grow();
            i = probe(key);
        }
        ++used_;
    }
    slots_[i] = slot{key, value};
    ++live_;
    return value;
}

void pointer_table::assign(const void* key, std::intptr_t value) {
    if (!slots_.empty() && !is_reserved(key)) {
        slot& s = slots_[probe(key)];
        if (s.key == key) {
            s.value = value;
            return;
        }
    }
    insert(key, value);
}

bool pointer_table::erase(const void* key) {
    if (slots_.empty() || is_reserved(key))
        return false;
    slot& s = slots_[probe(key)];
    if (s.key != key)
        return false;
    s.key = tombstone;
    --live_;
    return true;
}

void pointer_table::clear() {
    std::fill(slots_.begin(), slots_.end(), slot{nullptr, 0});
    live_ = 0;
    used_ = 0;
}

void pointer_table::reserve(std::size_t count) {
    const std::size_t capacity = capacity_for(std::max(count, live_));
    if (capacity <= slots_.size())
        return;
    rehash(slots_, capacity, [this](const void* k) { return probe(k); });
    used_ = live_;
}

void pointer_table::grow() {
    // Sizing for twice the live keys (and one more) leaves at least as many insertions before
    // the next rehash as this one moved keys, also when it only clears out tombstones.
    const std::size_t capacity = std::max(capacity_for(2 * (live_ + 1)), slots_.size());
    rehash(slots_, capacity, [this](const void* k) { return probe(k); });
    used_ = live_;
}

}  // namespace vexo_detail

namespace {
// The list whose entities keep their indices in it, if any.
const ENTITY_LIST* index_keeper = nullptr;
}  // namespace

ENTITY_LIST::ENTITY_LIST(const ENTITY_LIST& other)
    : entries_(other.entries_), index_(other.index_), live_(other.live_), cursor_(other.cursor_) {
    if (other.indices_in_entities_)
        index_entries();
}

ENTITY_LIST& ENTITY_LIST::operator=(const ENTITY_LIST& other) {
    if (this == &other)
        return *this;
    // The entries become another list's, whose entities may hold other indices.
    stop_keeping_indices();
    entries_ = other.entries_;
    index_ = other.index_;
    live_ = other.live_;
    cursor_ = other.cursor_;
    if (other.indices_in_entities_)
        index_entries();
    return *this;
}

ENTITY_LIST::ENTITY_LIST(ENTITY_LIST&& other) noexcept {
    *this = std::move(other);
}

ENTITY_LIST& ENTITY_LIST::operator=(ENTITY_LIST&& other) noexcept {
    if (this == &other)
        return *this;
    stop_keeping_indices();
    entries_ = std::move(other.entries_);
    index_ = std::move(other.index_);
    live_ = other.live_;
    cursor_ = other.cursor_;
    if (other.indices_in_entities_) {
        other.indices_in_entities_ = false;
        index_keeper = this;
        indices_in_entities_ = true;
    }
    other.entries_.clear();
    other.index_.clear();
    other.live_ = 0;
    other.cursor_ = 0;
    return *this;
}

ENTITY_LIST::~ENTITY_LIST() {
    stop_keeping_indices();
}

void ENTITY_LIST::keep_indices_in_entities() {
    if (index_keeper != nullptr || !entries_.empty())
        return;
    index_keeper = this;
    indices_in_entities_ = true;
}

void ENTITY_LIST::stop_keeping_indices() {
    if (!indices_in_entities_)
        return;
    index_keeper = nullptr;
    indices_in_entities_ = false;
}

void ENTITY_LIST::index_entries() {
    index_.clear();
    index_.reserve(static_cast<std::size_t>(live_));
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i] != nullptr)
            index_.insert(entries_[i], static_cast<std::intptr_t>(i));
    }
}

// An index an entity keeps is this list's only where this list holds the entity there: one
// left by an earlier list, or by this one before a removal or a clear, names another entry.
int ENTITY_LIST::lookup(const ENTITY* entity) const {
    if (entity == nullptr)
        return -1;
    if (indices_in_entities_) {
        const int place = entity->list_place_;
        return place >= 0 && place < count() && entries_[place] == entity ? place : -1;
    }
    const std::intptr_t* found = index_.find(entity);
    return found != nullptr ? static_cast<int>(*found) : -1;
}

int ENTITY_LIST::add(ENTITY* entity) {
    if (entity == nullptr)
        return -1;
    const int index = count();
    if (indices_in_entities_) {
        const int existing = lookup(entity);
        if (existing >= 0)
            return existing;
        entries_.push_back(entity);
        entity->list_place_ = index;
    } else {
        // One probe of the table both finds an entity already listed and places a new one.
        entries_.push_back(entity);
        std::intptr_t found;
        try {
            found = index_.insert(entity, index);
        } catch (...) {
            entries_.pop_back();
            throw;
        }
        if (found != index) {
            entries_.pop_back();
            return static_cast<int>(found);
        }
    }
    ++live_;
    return index;
}

int ENTITY_LIST::remove(const ENTITY* entity) {
    const int index = lookup(entity);
    if (index < 0)
        return -1;
    entries_[index] = nullptr;
    if (!indices_in_entities_)
        index_.erase(entity);
    --live_;
    return index;
}

void ENTITY_LIST::clear() {
    entries_.clear();
    index_.clear();
    live_ = 0;
    cursor_ = 0;
}

void ENTITY_LIST::reserve(int count) {
    if (count <= 0)
        return;
    entries_.reserve(static_cast<std::size_t>(count));
    if (!indices_in_entities_)
        index_.reserve(static_cast<std::size_t>(count));
}

ENTITY* ENTITY_LIST::operator[](int index) const {
    return index >= 0 && index < count() ? entries_[index] : nullptr;
}

ENTITY* ENTITY_LIST::next() const {
    while (cursor_ < count()) {
        if (ENTITY* entity = entries_[cursor_++])
            return entity;
    }
    return nullptr;
}

// A null item is not added: next() answers null for the end of the list.
int VOID_LIST::add(void* item) {
    if (item == nullptr)
        return -1;
    items_.push_back(item);
    return count() - 1;
}

void* VOID_LIST::operator[](int index) const {
    return index >= 0 && index < count() ? items_[index] : nullptr;
}

void* VOID_LIST::next() const {
    return cursor_ < count() ? items_[cursor_++] : nullptr;
}

void VoidVoidMap::set(const void* key, void* value) {
    table_.assign(key, reinterpret_cast<std::intptr_t>(value));
}

void* VoidVoidMap::get(const void* key) const {
    const std::intptr_t* found = table_.find(key);
    return found != nullptr ? reinterpret_cast<void*>(*found) : nullptr;
}

bool VoidVoidMap::contains(const void* key) const {
    return table_.find(key) != nullptr;
}

bool VoidVoidMap::erase(const void* key) {
    return table_.erase(key);
}

void pointer_map::set(const ENTITY* original, ENTITY* copy) {
    table_.assign(original, reinterpret_cast<std::intptr_t>(copy));
}

ENTITY* pointer_map::copy_of(const ENTITY* original) const {
    const std::intptr_t* found = table_.find(original);
    return found != nullptr ? reinterpret_cast<ENTITY*>(*found) : nullptr;
}
