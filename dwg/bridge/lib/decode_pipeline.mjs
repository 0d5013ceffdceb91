// One import: decode the DWG, stage its tables, then its entities batch by batch, so that the
// staged entities never all sit in memory at once; omitted objects go to the coverage file.
import fs from 'node:fs';
import v8 from 'node:v8';
import { mapEntity, isStagedPart } from './entity_mapping.mjs';
import { DwgAccess, handleText, loadLibreDwg } from './dwg_access.mjs';
import { readTables } from './drawing_tables.mjs';
import { BridgeFailure, EXIT_OUT_OF_MEMORY, EXIT_RUNTIME_MISSING } from './failures.mjs';
import { ByteSink, OmitError, encodeBlock, encodeDimStyles, encodeDrawingSettings, encodeEntity, encodeLayer } from './staging_records.mjs';
import { StagingFile, siblingName, sourceHash } from './staging_file.mjs';

const DEFAULT_BATCH = 8192;
const FLUSH_BYTES = 1 << 20;
// The limits of the program's staging reader, and the share of the JavaScript heap's limit that
// the decoding thread may fill.
export const STAGING_LIMITS = { entities: 5000000, layers: 100000, definitions: 500000, fileBytes: 536870912, heapShare: 0.9 };

// Omitted-object lines, and lines on objects staged only approximately, kept in a side file
// until the counts of the first line are known.
class CoverageWriter {
  constructor(target) {
    this.target = `${target}.coverage`;
    this.lines = siblingName(this.target, 'partial');
    this.fd = fs.openSync(this.lines, 'wx', 0o600);
  }
  omitted(handle, type, reason) {
    fs.writeSync(this.fd, `handle=${handle} type=${type} reason=${reason}\n`);
  }
  noted(handle, type, note) {
    fs.writeSync(this.fd, `handle=${handle} type=${type} note=${note}\n`);
  }
  complete(total, normalized) {
    fs.closeSync(this.fd);
    const body = fs.readFileSync(this.lines);
    fs.writeFileSync(this.lines, Buffer.concat([Buffer.from(`${total} ${normalized}\n`), body]));
    fs.renameSync(this.lines, this.target);
  }
  abandon() {
    try {
      fs.closeSync(this.fd);
    } catch {
      // already closed
    }
    fs.rmSync(this.lines, { force: true });
  }
}

// The staging file and its coverage, both unfinished until the run completes.
function createOutputs(target) {
  let file = null;
  try {
    file = new StagingFile(target);
    return { file, coverage: new CoverageWriter(target) };
  } catch (error) {
    file?.abandon();
    throw new BridgeFailure(`cannot create the staging file: ${error.message}`);
  }
}

async function openLibrary(compiledDecoder) {
  try {
    return await loadLibreDwg(compiledDecoder);
  } catch (error) {
    throw new BridgeFailure(`DWG decoder could not start: ${error.message}`, EXIT_RUNTIME_MISSING);
  }
}

// A heap exhausted outright aborts the process, which no exit code could tell from a crash; one
// near its limit between two batches ends the run as out of memory instead.
function checkHeap(limits) {
  const { used_heap_size: used, heap_size_limit: limit } = v8.getHeapStatistics();
  if (used > limits.heapShare * limit) {
    const mib = (bytes) => Math.round(bytes / 1048576);
    throw new BridgeFailure(`DWG bridge ran out of memory: JavaScript heap ${mib(used)} of ${mib(limit)} MiB`, EXIT_OUT_OF_MEMORY);
  }
}

function readInput(path) {
  try {
    return fs.readFileSync(path);
  } catch (error) {
    throw new BridgeFailure(`cannot read DWG file: ${error.message}`);
  }
}

// Tables cannot be left out the way an entity can: a table the staging file cannot carry fails
// the run.
function stageTables(file, tables, limits) {
  if (tables.layers.length > limits.layers) throw new BridgeFailure(`DWG has ${tables.layers.length} layers; at most ${limits.layers} can be staged`);
  if (tables.blocks.length > limits.definitions) throw new BridgeFailure(`DWG has ${tables.blocks.length} block definitions; at most ${limits.definitions} can be staged`);
  const sink = new ByteSink(1 << 16);
  try {
    encodeDrawingSettings(sink, tables);
    for (const layer of tables.layers) encodeLayer(sink, layer);
    for (const block of tables.blocks) encodeBlock(sink, block);
    encodeDimStyles(sink, tables.dimStyles);
  } catch (error) {
    if (error instanceof OmitError) throw new BridgeFailure(`DWG tables cannot be staged: ${error.message}`);
    throw error;
  }
  file.append(sink.view());
}

// phase(name) reports progress to the supervisor side; args.compiledDecoder, when given, is the
// decoder's compiled module or a promise of it.
export async function decodeToStaging(args, phase, limits = STAGING_LIMITS) {
  phase('startup');
  const lib = await openLibrary(args.compiledDecoder);
  phase('open');
  const bytes = readInput(args.input);
  const hash = sourceHash(bytes);
  phase('decode');
  // The decoder instance is this run's own and goes with it, so the decoded drawing is not freed
  // object by object: that only delayed the end of the run.
  const dwg = new DwgAccess(lib, bytes);
  phase('decode_complete');
  phase('normalize');
  const tables = readTables(dwg);
  checkHeap(limits);
  const { file, coverage } = createOutputs(args.output);
  try {
    stageTables(file, tables, limits);
    phase('parallel_normalize');
    const batch = args.boundedMemory && args.batchEntities > 0 ? args.batchEntities : DEFAULT_BATCH;
    const sink = new ByteSink(1 << 20);
    const flush = () => {
      if (file.position + sink.length > limits.fileBytes) throw new BridgeFailure('DWG staging would exceed its size limit');
      file.append(sink.view());
      sink.length = 0;
      checkHeap(limits);
    };
    let total = 0;
    let normalized = 0;
    let records = 0;
    let inBatch = 0;
    for (let i = 0; i < dwg.objectCount; i++) {
      const obj = dwg.object(i);
      if (!dwg.entity(obj)) continue;
      const type = dwg.fixedType(obj);
      if (isStagedPart(type)) continue;
      total++;
      const mark = sink.length;
      try {
        const notes = [];
        const staged = mapEntity(dwg, tables, obj, type, notes);
        if (records + staged.length > limits.entities) throw new OmitError('staging entity limit reached');
        for (const record of staged) encodeEntity(sink, record);
        records += staged.length;
        normalized++;
        for (const note of notes) coverage.noted(handleText(dwg.handle(obj)), dwg.typeName(obj), note);
      } catch (error) {
        if (!(error instanceof OmitError)) throw error;
        sink.length = mark;
        coverage.omitted(handleText(dwg.handle(obj)), dwg.typeName(obj), error.message);
      }
      if (++inBatch >= batch || sink.length >= FLUSH_BYTES) {
        flush();
        inBatch = 0;
        phase('parallel_normalize');
      }
    }
    flush();
    phase('staging_write');
    file.complete({
      requestId: args.requestId,
      hash,
      entityCount: records,
      layerCount: tables.layers.length,
      definitionCount: tables.blocks.length,
    });
    coverage.complete(total, normalized);
    phase('complete');
    return { total, normalized, records, decodeError: dwg.errorCode };
  } catch (error) {
    file.abandon();
    coverage.abandon();
    throw error;
  }
}
