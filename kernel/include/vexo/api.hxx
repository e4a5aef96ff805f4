#pragma once

#include <cstdio>

#include "vexo/classes.hxx"
#include "vexo/entity.hxx"
#include "vexo/errors.hxx"
#include "vexo/file.hxx"

// --- Roll-back ------------------------------------------------------------------------------
//
// Every change to the model is recorded on a bulletin board: a copy of each entity before its
// first change in the board, and each creation and loss. Boards gather into the open state until
// api_note_state closes it; api_roll_n_states moves between closed states.

class DELTA_STATE;

// Opens the bulletin board of an api call. Calls nest, each with a board of its own, so that one
// that fails inside another takes back its own changes and the enclosing call may go on.
VEXO_API void api_bb_begin(logical linear = TRUE);
// Closes it; when `result` is an error, every change made since the matching api_bb_begin is
// undone and forgotten.
VEXO_API void api_bb_end(outcome& result, logical linear = TRUE);
// Closes the board that holds changes made directly (outside api calls), so that what follows
// starts a board of its own.
VEXO_API void update_from_bb();

VEXO_API outcome api_note_state(DELTA_STATE*& state);
// Closes the open state if it holds changes, then undoes the last n states; a negative n redoes
// undone ones. Rolling past either end stops there; `rolled` tells how many states moved.
VEXO_API outcome api_roll_n_states(int n);
VEXO_API outcome api_roll_n_states(int n, int& rolled);
// Drops every recorded state and releases what only they hold (lost entities among them).
VEXO_API outcome api_prune_history();
// Number of closed states that can be undone / redone.
VEXO_API int vexo_undoable_states();
VEXO_API int vexo_redoable_states();

// --- Files ----------------------------------------------------------------------------------

VEXO_API outcome api_save_version(int major, int minor);
VEXO_API outcome api_set_file_info(const FileInfo& info);
// The header of the file being restored, during a restore; otherwise that of the last file
// restored successfully.
VEXO_API outcome api_get_file_info(FileInfo& info);

// Saves the entities and all they reach through write_ptr: in the text form
// (docs/file-format.md) when text_mode is TRUE, in the binary form (docs/file-format-binary.md)
// when it is FALSE. A restore reads only the form text_mode names; a file of the other form is a
// wrong-magic error.
VEXO_API outcome api_save_entity_list(FILE* file, logical text_mode, const ENTITY_LIST& list);
// Appends the file's top-level entities, in saved order, to the list. On error nothing is added
// and every entity made along the way is gone again.
VEXO_API outcome api_restore_entity_list(FILE* file, logical text_mode, ENTITY_LIST& list);

// --- Copy -----------------------------------------------------------------------------------

VEXO_API outcome api_copy_entity(ENTITY* in, ENTITY*& out);
// Copies the list as one scan: references between its entities become references between the
// copies. out receives the copies in the order of in.
VEXO_API outcome api_copy_entity_list(ENTITY_LIST& in, ENTITY_LIST& out);

// --- Model operations -----------------------------------------------------------------------

VEXO_API outcome api_del_entity(ENTITY* entity);
VEXO_API outcome api_transform_entity(ENTITY* entity, const KEPtransf& t);
// A new entity of the owner's class placed beside it (a face of the same body, an edge of the
// same face, a body, a point at the same place); attributes receive split_owner, collections
// split_member.
VEXO_API outcome api_split_entity(ENTITY* owner, ENTITY*& new_piece);
VEXO_API outcome api_merge_entities(ENTITY* survivor, ENTITY* departing);

// --- Debug ----------------------------------------------------------------------------------

VEXO_API outcome api_debug_entity(ENTITY* entity, FILE* fp);
