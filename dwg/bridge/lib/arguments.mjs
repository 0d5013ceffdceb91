// The bridge's command line: import mode (--input, --output, --request and the side files) and
// the refused export mode (--convert-dxf).
import { BridgeFailure } from './failures.mjs';

const VALUED = new Map([
  ['--input', 'input'], ['--output', 'output'], ['--request', 'request'], ['--heartbeat', 'heartbeat'],
  ['--error-log', 'errorLog'], ['--diagnostics', 'diagnostics'], ['--workers', 'workers'],
  ['--batch-entities', 'batchEntities'],
]);

function unsigned(text, option, max) {
  if (!/^[0-9]{1,20}$/.test(text) || BigInt(text) > max) throw new BridgeFailure(`invalid ${option} value: ${text}`);
  return BigInt(text);
}

export function parseArguments(argv) {
  const args = { boundedMemory: false, convertDxf: false, workers: 0, batchEntities: 0 };
  for (let i = 0; i < argv.length; i++) {
    const option = argv[i];
    if (option === '--bounded-memory') args.boundedMemory = true;
    else if (option === '--convert-dxf') args.convertDxf = true;
    else if (VALUED.has(option)) {
      if (i + 1 >= argv.length) throw new BridgeFailure(`missing value after ${option}`);
      args[VALUED.get(option)] = argv[++i];
    } else {
      throw new BridgeFailure(`unknown argument: ${option}`);
    }
  }
  if (args.convertDxf) return args;
  for (const required of ['--input', '--output', '--request']) {
    if (args[VALUED.get(required)] === undefined) throw new BridgeFailure(`missing ${required}`);
  }
  args.requestId = unsigned(args.request, '--request', 0xffffffffffffffffn);
  args.workers = Number(unsigned(String(args.workers), '--workers', 0xffffffffn));
  args.batchEntities = Number(unsigned(String(args.batchEntities), '--batch-entities', 0xffffffffn));
  return args;
}
