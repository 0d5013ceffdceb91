// The command families whose token steps fill the runtime's table of branches. Each adds one
// row per command it serves; registerStepBranches adds every family.
#pragma once

#include <string>
#include <unordered_map>

#include "commands/runtime/command_runtime.h"

namespace kv {

using BranchTable = std::unordered_map<std::string, CommandBranch>;

// LINE, POLYLINE, CURVE, REVCLOUD, RECTANGLE, CIRCLE and ARC.
void addDrawingSteps(BranchTable& table);
// LAYER, LAYERADDMULTI and LAYERDELETEMULTI.
void addLayerSteps(BranchTable& table);
// MIRROR, DELETE and MATCHPROPERTIES.
void addSelectionEditSteps(BranchTable& table);
// BLOCK, BLOCKRENAME and BLOCKBASE.
void addBlockSteps(BranchTable& table);
// TEXT and MTEXT.
void addTextSteps(BranchTable& table);
// DIMSTYLE.
void addDimStyleSteps(BranchTable& table);
// MOVE, COPY, ROTATE and SCALE.
void addTransformSteps(BranchTable& table);
// OFFSET.
void addOffsetSteps(BranchTable& table);
// TRIM and EXTEND.
void addTrimExtendSteps(BranchTable& table);
// CHAMFER and FILLET.
void addChamferFilletSteps(BranchTable& table);
// ARRAY and ARRAYCURVE.
void addArraySteps(BranchTable& table);

// JOIN and PLANARSRF.
void addJoinSurfaceSteps(BranchTable& table);
// STRETCH.
void addStretchSteps(BranchTable& table);
// LOCK, UNLOCK and ISOLATE.
void addLockIsolateSteps(BranchTable& table);
// SPLIT and DIVIDE.
void addSplitDivideSteps(BranchTable& table);
// LENGTH, SECTIONMOMENT and DIM.
void addMeasurementSteps(BranchTable& table);
// GRIDCENTER, PLANE, LTSCALE, CELTSCALE and CLIPPINGPLANE.
void addDrawingSettingSteps(BranchTable& table);
// XCLIP.
void addXclipSteps(BranchTable& table);
// LEAKSIM.
void addLeakSimulationSteps(BranchTable& table);
// FIND, SELCOLOR, AREA, ANGLE, DIMANGLE, BOUNDINGBOX and BGCOLOR.
void addQueryViewSteps(BranchTable& table);
// HATCH, HATCHGENERATEBOUNDARY, EDGESRF, TWEENCURVE, SURFPATTERN, SURFPBR and BOOLEAN1 to 3.
void addSurfaceMaterialSteps(BranchTable& table);

void registerStepBranches(BranchTable& table);

}  // namespace kv
