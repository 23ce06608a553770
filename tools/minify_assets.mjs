// Copies the game's asset folder for the page, with every JSON file written without its
// indentation (the parsed values stay exactly the same), so the page downloads less.
// Usage: node tools/minify_assets.mjs SOURCE_DIR TARGET_DIR
import fs from "node:fs";
import path from "node:path";

const [source, target] = process.argv.slice(2);
if (!source || !target) {
  console.error("usage: node tools/minify_assets.mjs SOURCE_DIR TARGET_DIR");
  process.exit(2);
}
fs.rmSync(target, { recursive: true, force: true });
for (const entry of fs.readdirSync(source, { recursive: true, withFileTypes: true })) {
  if (!entry.isFile()) continue;
  const from = path.join(entry.parentPath ?? entry.path, entry.name);
  const to = path.join(target, path.relative(source, from));
  fs.mkdirSync(path.dirname(to), { recursive: true });
  if (from.endsWith(".json")) {
    try {
      fs.writeFileSync(to, JSON.stringify(JSON.parse(fs.readFileSync(from, "utf8"))));
    } catch (error) {
      console.error(`${from}: ${error.message}`);
      process.exit(1);
    }
  } else {
    fs.copyFileSync(from, to);
  }
}
