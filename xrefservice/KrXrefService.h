#pragma once

// Everything an add-in of the reference service calls, in one header: the
// file records, the requests and their exceptions, the reference handlers,
// the host utilities and guards, the event sources, the module registry and
// the mechanical-vertical bridge. Link against KrXrefService::module (and
// Korv::host) and include this header:
//
//   #include <KrXrefService.h>
//
// Each header below also compiles on its own, for add-ins that prefer to
// include only what they use. Written by scripts/update-umbrellas.

// File records: the record every request and event carries, its key, the file
// type, the repository status and the C accessors.
#include "xrefservice/records/absolute_file_path.h"
#include "xrefservice/records/file_data.h"
#include "xrefservice/records/file_data_c_api.h"
#include "xrefservice/records/file_data_status.h"
#include "xrefservice/records/file_data_status_mapping.h"
#include "xrefservice/records/file_identifier.h"
#include "xrefservice/records/file_path_index.h"
#include "xrefservice/records/file_type.h"

// Requests: the request frame, per-document data and cache, request exceptions.
#include "xrefservice/request/attachment_name.h"
#include "xrefservice/request/auto_enable_request_cache.h"
#include "xrefservice/request/cached_xref_graph.h"
#include "xrefservice/request/child_collectors.h"
#include "xrefservice/request/coffra_status_exception.h"
#include "xrefservice/request/context.h"
#include "xrefservice/request/definitions_by_path.h"
#include "xrefservice/request/doc_data.h"
#include "xrefservice/request/doc_data_manager.h"
#include "xrefservice/request/filename_and_type.h"
#include "xrefservice/request/i_most_recent.h"
#include "xrefservice/request/korvan_children.h"
#include "xrefservice/request/korvan_id.h"
#include "xrefservice/request/korvan_nested_children.h"
#include "xrefservice/request/korvan_reload.h"
#include "xrefservice/request/korvan_status.h"
#include "xrefservice/request/kr_reload_exception.h"
#include "xrefservice/request/local_status.h"
#include "xrefservice/request/most_recent.h"
#include "xrefservice/request/processor.h"
#include "xrefservice/request/record_status.h"
#include "xrefservice/request/request_cache.h"
#include "xrefservice/request/result_code.h"
#include "xrefservice/request/xref_exception.h"
#include "xrefservice/request/xref_notification.h"

// Attached drawings: paths, look-ups, block tables, the reference graph, reload
// and unload.
#include "xrefservice/references/block_regeneration.h"
#include "xrefservice/references/block_table_iterator.h"
#include "xrefservice/references/block_table_record.h"
#include "xrefservice/references/check_dbmod.h"
#include "xrefservice/references/instances.h"
#include "xrefservice/references/open_xref_files.h"
#include "xrefservice/references/path_kind.h"
#include "xrefservice/references/scoped_open.h"
#include "xrefservice/references/symbol_restore.h"
#include "xrefservice/references/xref_graph_builders.h"
#include "xrefservice/references/xref_lookup.h"
#include "xrefservice/references/xref_path.h"
#include "xrefservice/references/xref_reload.h"
#include "xrefservice/references/xref_state.h"

// Host utilities: editor wrappers, command sending, scoped document guards.
#include "xrefservice/hostutil/auto_doc_lock.h"
#include "xrefservice/hostutil/auto_push_pop_dbmod.h"
#include "xrefservice/hostutil/auto_sys_var.h"
#include "xrefservice/hostutil/command_line.h"
#include "xrefservice/hostutil/command_sending.h"
#include "xrefservice/hostutil/host_values.h"
#include "xrefservice/hostutil/kred.h"
#include "xrefservice/hostutil/modeless_operation.h"
#include "xrefservice/hostutil/object_pointer.h"
#include "xrefservice/hostutil/quell_messages.h"
#include "xrefservice/hostutil/undo_switch.h"

// Command classification: which host command runs, and whether the system
// reacts to it.
#include "xrefservice/commands/command_info.h"

// Drawing files: reading them, the host's temporary files, file times, symbol
// names.
#include "xrefservice/drawingfiles/drawing_files.h"

// Events: event sources, the change monitor and its reactors.
#include "xrefservice/events/add_in_source.h"
#include "xrefservice/events/change_monitor.h"
#include "xrefservice/events/coffraed_source.h"
#include "xrefservice/events/data_link_reactors.h"
#include "xrefservice/events/database_reactors.h"
#include "xrefservice/events/document_source.h"
#include "xrefservice/events/dwg_reactors.h"
#include "xrefservice/events/editor_event_reactor.h"
#include "xrefservice/events/editor_source.h"
#include "xrefservice/events/enabler.h"
#include "xrefservice/events/event.h"
#include "xrefservice/events/forwarding_reactors.h"
#include "xrefservice/events/host_editor.h"
#include "xrefservice/events/image_reactors.h"
#include "xrefservice/events/pending_notification.h"
#include "xrefservice/events/reactor_raise.h"
#include "xrefservice/events/readable_object.h"
#include "xrefservice/events/ref_edit_source.h"

// The term-xref map object.
#include "xrefservice/termmap/filer_items.h"
#include "xrefservice/termmap/term_xref_map.h"

// Sibling modules: the module registry and loader.
#include "xrefservice/module_registry/module_registry.h"

// The mechanical vertical: the bridge functions.
#include "xrefservice/mechanical_bridge/mechanical_bridge.h"
#include "xrefservice/mechanical_bridge/mechanical_vertical.h"

// Raster images.
#include "xrefservice/images/image_description.h"
#include "xrefservice/images/image_dictionary.h"
#include "xrefservice/images/raster_image.h"
#include "xrefservice/images/raster_image_def.h"

// Underlays.
#include "xrefservice/underlays/reference_listing.h"
#include "xrefservice/underlays/underlay_handlers.h"

// Point clouds.
#include "xrefservice/pointclouds/point_cloud_handlers.h"

// Model-review models.
#include "xrefservice/models/pl_model_def.h"
#include "xrefservice/models/pl_model_dictionary.h"

// Data links.
#include "xrefservice/datalinks/data_link.h"

// The add-in's image and underlay info lists.
#include "xrefservice/infolists/image_info.h"
#include "xrefservice/infolists/underlay_info.h"
#include "xrefservice/infolists/underlay_info_list.h"

// Saved paths of attached drawings.
#include "xrefservice/paths/saved_path.h"

// The add-in's profile settings.
#include "xrefservice/profile/profile_settings.h"

// Document and file state queries.
#include "xrefservice/state/doc_manager_adapter.h"
#include "xrefservice/state/document_queries.h"
#include "xrefservice/state/reference_files.h"

// The module itself: entry point and application object.
#include "xrefservice/application/entry_point.h"
#include "xrefservice/application/service_app.h"
