#pragma once

// What the tests of the presentation classes share: hand-written save files, leader lists and
// readable failure messages for positions and vectors.

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "kepxpmi/kepxpmi.hxx"
#include "sample_models.hxx"
#include "test_support.hxx"

inline void PrintTo(const KEPposition& p, std::ostream* os) {
    *os << "position(" << p.x() << ", " << p.y() << ", " << p.z() << ")";
}
inline void PrintTo(const KEPvector& v, std::ostream* os) {
    *os << "vector(" << v.x() << ", " << v.y() << ", " << v.z() << ")";
}

// A text save file at version 3500 holding the records given (each the record's data after its
// "-<index> ", without the closing " #"); the first `top` records are top-level.
inline std::string text_file(const std::vector<std::string>& records, int top = 1) {
    std::string text = "VEXO TEXT 3500 " + std::to_string(records.size()) + " " +
                       std::to_string(top) + "\n @0  @0  @0 \n";
    for (std::size_t i = 0; i < records.size(); ++i)
        text += "-" + std::to_string(i) + " " + records[i] + " #\n";
    return text + "End-of-VEXO-data\n";
}

inline VOID_LIST leader_list(std::initializer_list<KEPXPMI_LEADER_GEN*> leaders) {
    VOID_LIST list;
    for (KEPXPMI_LEADER_GEN* leader : leaders)
        list.add(leader);
    return list;
}

inline KEPXPMI_LEADER_GEN* leader_at(const VOID_LIST& leaders, int index) {
    return static_cast<KEPXPMI_LEADER_GEN*>(leaders[index]);
}

inline std::vector<KEPXPMI_LEADER_GEN*> leaders_of(const VOID_LIST& leaders) {
    std::vector<KEPXPMI_LEADER_GEN*> out;
    for (int i = 0; i < leaders.count(); ++i)
        out.push_back(leader_at(leaders, i));
    return out;
}

// A leader from the origin-side head (0, 0, 0) to the tail (x, 0, 0): its tail tells it apart.
inline KEPXPMI_LEADER_GEN* leader_to(double x) {
    return new KEPXPMI_LEADER_GEN(KEPposition(0, 0, 0), KEPposition(x, 0, 0));
}

// A display properties entity with a position record.
inline KEPXPMI_DISPLAY_PROPERTIES* display_properties(
    const KEPposition& point, const KEPvector& normal, const KEPvector& direction,
    const VOID_LIST& leaders, KEPXPMI_TEXT_PROPERTIES* text_properties = nullptr) {
    return new KEPXPMI_DISPLAY_PROPERTIES(new KEPXPMI_DISPLAY_PROPERTIES_INFO(
        new KEPXPMI_DISPLAY_POSITION_INFO(point, normal, direction), leaders, text_properties));
}

inline void expect_near(const KEPvector& expected, const KEPvector& actual, double tolerance,
                        const char* what) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << what;
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << what;
    EXPECT_NEAR(actual.z(), expected.z(), tolerance) << what;
}

inline void expect_near(const KEPposition& expected, const KEPposition& actual, double tolerance,
                        const char* what) {
    expect_near(expected - KEPposition(), actual - KEPposition(), tolerance, what);
}
