// How a bridge run ends when it fails: one line of text and the exit code of its class.

export const EXIT_FAILED = 1;
export const EXIT_RUNTIME_MISSING = 150;
export const EXIT_OUT_OF_MEMORY = 151;
export const EXIT_UNCAUGHT = 152;

export class BridgeFailure extends Error {
  constructor(message, exitCode = EXIT_FAILED) {
    super(message);
    this.exitCode = exitCode;
  }
}

function isOutOfMemory(error) {
  if (error?.code === 'ERR_WORKER_OUT_OF_MEMORY') return true;
  return error instanceof RangeError && /allocation failed|out of memory|cannot allocate|could not allocate/i.test(error.message);
}

// The exit code and first error-log line of anything thrown.
export function classifyFailure(error) {
  if (error instanceof BridgeFailure) return { exitCode: error.exitCode, message: error.message };
  if (isOutOfMemory(error)) return { exitCode: EXIT_OUT_OF_MEMORY, message: `DWG bridge ran out of memory: ${error.message}` };
  const text = error instanceof Error ? `${error.name}: ${error.message}` : String(error);
  return { exitCode: EXIT_UNCAUGHT, message: `DWG bridge internal error: ${text}`, detail: error?.stack };
}
