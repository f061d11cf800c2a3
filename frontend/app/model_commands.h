// The model and mesh commands of the File and Edit menus, with the STL readers
// and writers that log and report through the Ui port.
#pragma once

#include <functional>
#include <string>

#include "app/ui.h"
#include "core/session.h"
#include "mesh/mesh.h"
#include "model/model.h"
#include "model/stl_detect.h"

namespace zpr {

// clearModel(Session&) and the model list's notice.
void clearModel(Session& s, Ui& ui);

// STL files. The readers fill the (cleared) model and run the load epilogue.
bool readAsciiStl(Session& s, Ui& ui, const std::string& path);
bool readBinaryStl(Session& s, Ui& ui, const std::string& path);
bool writeAsciiStl(Session& s, Ui& ui, const std::string& path);
bool writeBinaryStl(Session& s, Ui& ui, const std::string& path);

void groundModel(Session& s, Ui& ui);
void refineSurface(Session& s, Ui& ui, float multiplier);

// buildMesh, then ReportMesh.
MeshReport createMesh(Session& s, Ui& ui);
// The area and volume log lines of a built mesh, the open-surface warning and
// the solid volume's (ReportMeshVolume).
void ReportMesh(Session& s, Ui& ui, const MeshReport& report);

void CmdLoadModel(Session& s, Ui& ui, bool binary);
// The work of Load Model after the file dialog: clears the model and reads `path`.
void LoadModelFile(Session& s, Ui& ui, const std::string& path, bool binary);
// LoadModelFile with the format detected from the file; another model format
// than STL (by its extension) through LoadOtherModelFile.
void LoadModelFileDetected(Session& s, Ui& ui, const std::string& path);
// What every Load Model does around its reader: busy pointer, the model cleared,
// the display controls reset for a new model, `read`, then the grid and model
// lists and a redraw. The pointer stays busy for the caller to restore.
void LoadModelWith(Session& s, Ui& ui, const std::function<void()>& read);
// The load epilogue after a model file was read: the Dimensions & Units dialog,
// the model's log lines, the grid, the stop time and the state ModelLoaded.
void FinishModelLoad(Session& s, Ui& ui);

// Model files beyond STL (model_files.cpp). Reads `path` by its extension into
// the cleared model and runs the load epilogue; a refused file gets its message.
bool readOtherModelFile(Session& s, Ui& ui, const std::string& path);
// Load Model's work for such a file after the file dialog.
void LoadOtherModelFile(Session& s, Ui& ui, const std::string& path);
// File > Load Model > "Mesh (OBJ, PLY, OFF, 3MF, glTF)" and "CAD (STEP, IGES)".
void CmdLoadMeshModel(Session& s, Ui& ui);
void CmdLoadCadModel(Session& s, Ui& ui);
// File > Load Model > "CAD Tessellation...": the deflection STEP and IGES
// surfaces are tessellated at, typed as a settings box takes it.
void CmdCadTessellation(Session& s, Ui& ui);
// File > Load Model > "Any Format" (Ctrl+O): one file dialog for every model
// format, STL read as its contents say.
void CmdLoadModelAnyFormat(Session& s, Ui& ui);
void CmdSaveModel(Session& s, Ui& ui, bool binary);
void CmdInvertNormals(Session& s, Ui& ui);
void CmdInvertFacets(Session& s, Ui& ui);
void CmdChangeAxes(Session& s, Ui& ui, AxisChange change);
void CmdChangeAngles(Session& s, Ui& ui);
void CmdGroundModel(Session& s, Ui& ui);
void CmdChangeColor(Session& s, Ui& ui);
void CmdDefaultColor(Session& s, Ui& ui);
void CmdRefineSurface(Session& s, Ui& ui);
void CmdCreateMesh(Session& s, Ui& ui);

// The model check (model/model_check.h) of the model as loaded: its lines in the
// log, the faulty edges marked for the viewport. Off the window's thread for a
// large model.
void CheckModelInLog(Session& s, Ui& ui);
// The faulty edges found again after the model moved or changed, while some are marked.
void RefreshFaultyEdges(Session& s, Ui& ui);
// Edit > Repair Model: the repair with its log lines, the check again. A refined
// model is refined again (the fill); a meshed one goes back to Refined.
void CmdRepairModel(Session& s, Ui& ui);
// The warning line when the mesh's solid volume disagrees with the volume the
// facets enclose (part of ReportMesh).
void ReportMeshVolume(Session& s, Ui& ui, const MeshReport& report);

}  // namespace zpr
