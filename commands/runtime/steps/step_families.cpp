/*
 * Builds the command lookup by passing one table by reference through the families in turn; each
 * writes into that same map under its command names, so a handler can be found by name alone.
 */
#include "commands/runtime/steps/step_families.h"

namespace kv {

void registerStepBranches(BranchTable& table) {
  addDrawingSteps(table);
  addLayerSteps(table);
  addSelectionEditSteps(table);
  addBlockSteps(table);
  addTextSteps(table);
  addDimStyleSteps(table);
  addTransformSteps(table);
  addOffsetSteps(table);
  addTrimExtendSteps(table);
  addJoinSurfaceSteps(table);
  addStretchSteps(table);
  addChamferFilletSteps(table);
  addArraySteps(table);
  addLockIsolateSteps(table);
  addSplitDivideSteps(table);
  addMeasurementSteps(table);
  addDrawingSettingSteps(table);
  addXclipSteps(table);
  addLeakSimulationSteps(table);
  addQueryViewSteps(table);
  addSurfaceMaterialSteps(table);
}

}  // namespace kv
