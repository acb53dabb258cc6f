#pragma once

// The headless host's interfaces in one header, as a module or add-in of the
// host sees them: link against Korv::host and include
//
//   #include <KorvHost.h>
//
// Each header below also compiles on its own. The layers are listed from
// the bottom up; docs/host.md says which may include which. Written by
// scripts/update-umbrellas.

// The Windows and MFC calls on POSIX, host paths on the native file system,
// text conversions.
#include "host/platform/bstr.h"
#include "host/platform/case_fold.h"
#include "host/platform/cstring.h"
#include "host/platform/file_handles.h"
#include "host/platform/folder_handle_cache.h"
#include "host/platform/folder_listing_cache.h"
#include "host/platform/gdi.h"
#include "host/platform/last_error.h"
#include "host/platform/modules.h"
#include "host/platform/path_mapping.h"
#include "host/platform/resolved_folder_cache.h"
#include "host/platform/shell_strings.h"
#include "host/platform/url.h"
#include "host/platform/utf8.h"
#include "host/platform/win_types.h"

// The host utility library: paths, string order, text, files, file status,
// times.
#include "host/util/crt.h"
#include "host/util/date_time.h"
#include "host/util/exceptions.h"
#include "host/util/file.h"
#include "host/util/file_status.h"
#include "host/util/kr_string.h"
#include "host/util/order.h"
#include "host/util/path.h"
#include "host/util/registry.h"
#include "host/util/registry_error.h"
#include "host/util/registry_store.h"
#include "host/util/strings.h"
#include "host/util/ui_pathname.h"

// Run-time classes and the host's status codes.
#include "host/rx/abort.h"
#include "host/rx/error_status.h"
#include "host/rx/rx_class.h"
#include "host/rx/rx_object.h"

// The drawing database: objects and ids, tables, dictionaries, transactions,
// undo, filers, drawing files.
#include "host/db/attached_drawings.h"
#include "host/db/block_reference.h"
#include "host/db/block_table.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/database_reactor.h"
#include "host/db/date.h"
#include "host/db/dictionary.h"
#include "host/db/drawable.h"
#include "host/db/drawing_file.h"
#include "host/db/drawing_preview.h"
#include "host/db/dwg_filer.h"
#include "host/db/dxf_filer.h"
#include "host/db/entity.h"
#include "host/db/host_application_services.h"
#include "host/db/host_buffer.h"
#include "host/db/layer_table.h"
#include "host/db/layer_table_record.h"
#include "host/db/object.h"
#include "host/db/object_id.h"
#include "host/db/object_id_array.h"
#include "host/db/object_reactor.h"
#include "host/db/object_table.h"
#include "host/db/one_open_file_times.h"
#include "host/db/open_mode.h"
#include "host/db/open_object_ledger.h"
#include "host/db/plain_drawing_reader.h"
#include "host/db/save_participant.h"
#include "host/db/symbol_table.h"
#include "host/db/symbol_table_record.h"
#include "host/db/transaction_manager.h"
#include "host/db/undo_controller.h"
#include "host/db/xref_graph_node.h"
#include "host/db/xref_status.h"

// The host application: system registry, module loader, editor, documents,
// commands, the host session.
#include "host/app/app_status.h"
#include "host/app/application_services.h"
#include "host/app/command_line.h"
#include "host/app/command_processor.h"
#include "host/app/command_set.h"
#include "host/app/command_stack.h"
#include "host/app/data_manager.h"
#include "host/app/doc_lock.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/drawing_file_lock.h"
#include "host/app/dynamic_linker.h"
#include "host/app/editor.h"
#include "host/app/editor_functions.h"
#include "host/app/editor_reactor.h"
#include "host/app/input.h"
#include "host/app/long_transaction.h"
#include "host/app/result_buffer.h"
#include "host/app/rx_dictionary.h"
#include "host/app/session.h"
#include "host/app/system_registry.h"
#include "host/app/system_variables.h"
#include "host/app/user_profile.h"

// Attached drawings: loading, the reference graph, reference commands.
#include "host/xref/bind_command.h"
#include "host/xref/delayed_relative_paths.h"
#include "host/xref/find_reference_file.h"
#include "host/xref/first_search_place.h"
#include "host/xref/flat_index.h"
#include "host/xref/native_path.h"
#include "host/xref/reference_set.h"
#include "host/xref/relative_path.h"
#include "host/xref/xref_commands.h"
#include "host/xref/xref_graph.h"
#include "host/xref/xref_operations.h"
#include "host/xref/xref_settings.h"

// Raster images: definitions, image entities, header readers, the imaging
// services.
#include "host/images/ge_vector2d.h"
#include "host/images/image_commands.h"
#include "host/images/image_header.h"
#include "host/images/image_operations.h"
#include "host/images/image_status.h"
#include "host/images/ism_utils.h"
#include "host/images/raster_image.h"
#include "host/images/raster_image_def.h"

// Underlays: DWF, DGN and PDF definitions and references.
#include "host/underlays/attached_file.h"
#include "host/underlays/path_access_list.h"
#include "host/underlays/underlay_commands.h"
#include "host/underlays/underlay_definition.h"
#include "host/underlays/underlay_formats.h"
#include "host/underlays/underlay_reference.h"
#include "host/underlays/underlay_status.h"

// Point clouds of both generations.
#include "host/pointclouds/las_header.h"
#include "host/pointclouds/point_cloud_commands.h"
#include "host/pointclouds/point_cloud_def.h"
#include "host/pointclouds/point_cloud_entity.h"
#include "host/pointclouds/point_cloud_file.h"
#include "host/pointclouds/point_cloud_project.h"

// Model-review models.
#include "host/models/model_commands.h"
#include "host/models/model_status.h"
#include "host/models/pellano_file_header.h"
#include "host/models/pellano_model.h"
#include "host/models/pellano_model_def.h"
#include "host/models/pellano_model_def_factory.h"

// Data links: links to spreadsheets, their manager, tables and the spreadsheet
// readers.
#include "host/datalinks/cell_range.h"
#include "host/datalinks/data_link.h"
#include "host/datalinks/data_link_commands.h"
#include "host/datalinks/data_link_manager.h"
#include "host/datalinks/data_link_manager_reactor.h"
#include "host/datalinks/linked_table_data.h"
#include "host/datalinks/spreadsheet.h"
#include "host/datalinks/table.h"
#include "host/datalinks/value.h"
