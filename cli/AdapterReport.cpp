/*
 * Holds what one command did on one adapter and renders it two ways: WriteJson writes every field
 * under a fixed key, as null when it is absent or empty, and ResultLines writes the closing text,
 * whose lines depend on the operation. Steps are appended through AddStep in the order they ran,
 * and Shown formats versions for both renderings.
 */
#include "cli/AdapterReport.h"

#include "files/JsonWriter.h"

// The bool form can only say done or not done; a step whose outcome was not seen needs the
// StepResult form.
void AdapterReport::AddStep(std::string name, bool done, std::string message)
{
    AddStep(std::move(name), done ? StepResult::Done : StepResult::NotDone, std::move(message));
}

void AdapterReport::AddStep(std::string name, StepResult result, std::string message)
{
    steps.push_back({std::move(name), StepResultName(result), std::move(message)});
}

// Trailing spaces that Format leaves are cut, so "1.10 " becomes "1.10"; a text of spaces only
// becomes empty.
std::string AdapterReport::Shown(const CVersion& version)
{
    std::string text = version.Format();
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

namespace
{
// The key is always written, with null when the versions are not known, so every --json report has
// all three version keys.
void WriteVersions(JsonWriter& json, const char* key, const std::optional<AdapterReport::Versions>& versions)
{
    json.Key(key);
    if (!versions)
    {
        json.Null();
        return;
    }
    json.BeginObject()
        .Key("boot_rom")
        .String(AdapterReport::Shown(versions->bootRom))
        .Key("firmware")
        .String(AdapterReport::Shown(versions->firmware))
        .EndObject();
}
} // namespace

void AdapterReport::WriteJson(JsonWriter& json) const
{
    json.BeginObject();
    json.Key("operation").String(operation);
    json.Key("adapter").StringOrNull(adapter);
    // The status goes out twice: as its number and as the name Describe gives it.
    json.Key("status").Number(static_cast<int>(status));
    json.Key("outcome").String(Describe(status).name);
    WriteVersions(json, "versions_before", before);
    WriteVersions(json, "versions_after", after);
    WriteVersions(json, "package_versions", package);
    json.Key("package").StringOrNull(packagePath);
    json.Key("package_sha256").StringOrNull(packageSha256);
    json.Key("signature");
    if (signature)
    {
        json.BeginObject()
            .Key("status")
            .String(signature->status)
            .Key("signer")
            .StringOrNull(signature->signer)
            .Key("fingerprint")
            .StringOrNull(signature->fingerprint)
            .EndObject();
    }
    else
    {
        json.Null();
    }
    json.Key("steps").BeginArray();
    for (const Step& step : steps)
    {
        json.BeginObject()
            .Key("step")
            .String(step.name)
            .Key("outcome")
            .String(step.outcome)
            .Key("message")
            .String(step.message)
            .EndObject();
    }
    json.EndArray();
    json.Key("note").StringOrNull(note);
    json.Key("check").StringOrNull(check);
    json.Key("archive").StringOrNull(archive);
    json.Key("messages").BeginArray();
    for (const std::string& message : messages)
        json.String(message);
    json.EndArray();
    json.Key("log").StringOrNull(log);
    json.Key("unfinished_update");
    if (unfinished)
    {
        json.BeginObject()
            .Key("operation")
            .String(unfinished->operation)
            .Key("began")
            .String(unfinished->began)
            .Key("setup_copy")
            .StringOrNull(unfinished->setupCopy)
            .EndObject();
    }
    else
    {
        json.Null();
    }
    json.EndObject();
}

std::string AdapterReport::ResultLines() const
{
    std::string text;
    const auto versions = [&text](const Versions& shown) {
        text += "Boot ROM Version: " + Shown(shown.bootRom) + "\n";
        text += "Firmware Version: " + Shown(shown.firmware) + "\n";
    };
    // The versions command prints only what was read from the package: its path, its signature and
    // checksum once it was checked, then its versions.
    if (operation == "versions")
    {
        if (signature)
        {
            text += "Update package: " + packagePath + "\n";
            text += "Signature: " + signature->line + "\n";
            if (!packageSha256.empty())
                text += "SHA-256: " + packageSha256 + "\n";
        }
        if (package)
            versions(*package);
        return text;
    }
    if (!note.empty())
        text += note + "\n";
    for (const Step& step : steps)
    {
        // The verify step's line is printed only by the verify command itself; steps with an empty
        // message, as AdapterRun gives unverified ones, print nothing.
        if ((step.name != "verify" || operation == "verify") && !step.message.empty())
            text += step.message + "\n";
    }
    if (operation == "verify" && before)
        versions(*before);
    if (!check.empty())
        text += check + "\n";
    // For a restore, archive is the file restored from, not one that was written, so no Backup
    // archive line is printed.
    if (!archive.empty() && operation != "restore")
        text += "Backup archive: " + archive + "\n";
    return text;
}
