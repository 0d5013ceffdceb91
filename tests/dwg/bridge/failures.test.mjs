// The exit classes of the bridge's failures.
import assert from 'node:assert/strict';
import test from 'node:test';
import { BridgeFailure, classifyFailure } from '../../../dwg/bridge/lib/failures.mjs';

test('failures are classed by what was thrown', () => {
  const cases = [
    [new BridgeFailure('DWG decode failed: LibreDWG error 2048'), 1, 'DWG decode failed: LibreDWG error 2048'],
    [new BridgeFailure('DWG decoder could not start: x', 150), 150, 'DWG decoder could not start: x'],
    [new RangeError('Array buffer allocation failed'), 151, 'DWG bridge ran out of memory: Array buffer allocation failed'],
    [Object.assign(new Error('worker heap'), { code: 'ERR_WORKER_OUT_OF_MEMORY' }), 151, 'DWG bridge ran out of memory: worker heap'],
    [new TypeError('x is not a function'), 152, 'DWG bridge internal error: TypeError: x is not a function'],
    [new RangeError('Invalid array length'), 152, 'DWG bridge internal error: RangeError: Invalid array length'],
  ];
  for (const [error, exitCode, message] of cases) {
    const failure = classifyFailure(error);
    assert.equal(failure.exitCode, exitCode);
    assert.equal(failure.message, message);
  }
});
